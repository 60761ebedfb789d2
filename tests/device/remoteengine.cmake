# The engine on RemoteTransport through the real flashkeep-proxy on a free loopback port.
find_package(Qt6 REQUIRED COMPONENTS Core Test)
add_executable(remoteengine_test ${CMAKE_CURRENT_LIST_DIR}/remoteengine_test.cpp)
target_link_libraries(remoteengine_test PRIVATE device romfs testsupport_proxy Qt6::Test)
add_test(NAME remoteengine_test COMMAND remoteengine_test)
