# RemoteTransport byte for byte against a scripted fake proxy.
find_package(Qt6 REQUIRED COMPONENTS Core Test)
find_package(Threads REQUIRED)
add_executable(remotetransport_test ${CMAKE_CURRENT_LIST_DIR}/remotetransport_test.cpp)
target_link_libraries(remotetransport_test PRIVATE device net Qt6::Test Threads::Threads)
add_test(NAME remotetransport_test COMMAND remotetransport_test)
