# The device's connection handling and operation frame against an in-process virtual cartridge.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(device_frame_tests ${CMAKE_CURRENT_LIST_DIR}/frame_test.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/romfsdevice_cartridge.h)
target_link_libraries(device_frame_tests PRIVATE device sim Qt6::Test)
add_test(NAME device.frame COMMAND device_frame_tests)
