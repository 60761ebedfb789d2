# USB transport against the emulated cartridge (umockdev); see tests/support/usb.cmake.
# The device library links the engine and the sector bridge, so these wait until both are in the tree.
if(NOT TARGET romfs OR NOT TARGET net OR NOT EXISTS ${CMAKE_SOURCE_DIR}/device/romfsbridge.cpp)
    return()
endif()
find_package(Qt6 REQUIRED COMPONENTS Core Test)
flashkeep_add_usb_test(usbtransport_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/usbtransport_test.cpp
    LIBRARIES device Qt6::Test)
flashkeep_add_usb_test(usbnocartridge_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/usbnocartridge_test.cpp
    LIBRARIES device Qt6::Test)
flashkeep_add_usb_test(usbengine_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/usbengine_test.cpp
    LIBRARIES device romfs Qt6::Test)
