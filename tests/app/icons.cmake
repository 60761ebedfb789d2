# The pictures of app/resources.qrc, compiled into the test the way the program holds them.
find_package(Qt6 REQUIRED COMPONENTS Gui Svg Test)
qt6_add_resources(ICONS_TEST_RESOURCES ${PROJECT_SOURCE_DIR}/app/resources.qrc)
add_executable(icons_test ${CMAKE_CURRENT_LIST_DIR}/icons_test.cpp ${ICONS_TEST_RESOURCES})
target_link_libraries(icons_test PRIVATE Qt6::Gui Qt6::Svg Qt6::Test)
add_test(NAME icons_test COMMAND icons_test)
set_tests_properties(icons_test PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
