# testsupport_proxy: starts the real flashkeep-proxy on a free loopback port for a test.
find_package(Qt6 REQUIRED COMPONENTS Core)
add_library(testsupport_proxy STATIC
    ${CMAKE_CURRENT_LIST_DIR}/proxyprocess.cpp ${CMAKE_CURRENT_LIST_DIR}/proxyprocess.h)
target_include_directories(testsupport_proxy PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(testsupport_proxy PUBLIC Qt6::Core)
target_compile_definitions(testsupport_proxy PRIVATE
    FLASHKEEP_PROXY_PATH="$<TARGET_FILE:flashkeep-proxy>")
add_dependencies(testsupport_proxy flashkeep-proxy)
