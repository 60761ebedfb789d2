# USB transport against the emulated cartridge (umockdev); see tests/support/usb.cmake.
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
