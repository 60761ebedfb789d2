# The engine's sector functions and the transport registry.
find_package(Qt6 REQUIRED COMPONENTS Core Test)
add_executable(bridge_test ${CMAKE_CURRENT_LIST_DIR}/bridge_test.cpp)
target_link_libraries(bridge_test PRIVATE device Qt6::Test)
add_test(NAME bridge_test COMMAND bridge_test)
