# RomfsDevice end to end over each link against a virtual cartridge kept in an image file.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(device_romfsdevice_tests ${CMAKE_CURRENT_LIST_DIR}/romfsdevice_test.cpp
                                        ${CMAKE_CURRENT_LIST_DIR}/romfsdevice_backends.cpp
                                        ${CMAKE_CURRENT_LIST_DIR}/romfsdevice_backends.h
                                        ${CMAKE_CURRENT_LIST_DIR}/romfsdevice_cartridge.h)
target_link_libraries(device_romfsdevice_tests PRIVATE device sim Qt6::Test)
add_test(NAME device.romfsdevice.local COMMAND device_romfsdevice_tests -link local)
