# RomfsDevice end to end against a virtual cartridge kept in an image file: in process and
# through flashkeep-proxy (one executable, -link local|proxy), and over the emulated USB bus
# (an executable of its own, since the emulated /sys is process-wide).
find_package(Qt6 REQUIRED COMPONENTS Test)

set(ROMFSDEVICE_TEST_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/romfsdevice_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/romfsdevice_backends.h
    ${CMAKE_CURRENT_LIST_DIR}/romfsdevice_cartridge.h)

add_executable(device_romfsdevice_tests ${ROMFSDEVICE_TEST_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/romfsdevice_backends.cpp)
target_link_libraries(device_romfsdevice_tests PRIVATE device sim testsupport_proxy Qt6::Test)
add_test(NAME device.romfsdevice.local COMMAND device_romfsdevice_tests -link local)
add_test(NAME device.romfsdevice.proxy COMMAND device_romfsdevice_tests -link proxy)
set_tests_properties(device.romfsdevice.local device.romfsdevice.proxy PROPERTIES TIMEOUT 600)

flashkeep_add_usb_test(device_romfsdevice_usb_tests
    SOURCES ${ROMFSDEVICE_TEST_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/romfsdevice_backend_usb.cpp
    LIBRARIES device sim Qt6::Test)
if(TARGET device_romfsdevice_usb_tests)
    target_compile_definitions(device_romfsdevice_usb_tests PRIVATE FLASHKEEP_DEVICE_TEST_USB)
endif()
