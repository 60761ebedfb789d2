# The window's upload, download, drag-and-drop and cancel flows, driven through the real window
# against flashkeep-proxy on a free loopback port.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

add_library(transfer_testsupport STATIC
    ${CMAKE_CURRENT_LIST_DIR}/transfer_support.cpp ${CMAKE_CURRENT_LIST_DIR}/transfer_support.h)
target_include_directories(transfer_testsupport PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(transfer_testsupport PUBLIC app testsupport_proxy Qt6::Widgets Qt6::Test)

foreach(group upload download dragdrop cancel)
    set(name transfer_${group}_test)
    add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${name}.cpp)
    target_link_libraries(${name} PRIVATE transfer_testsupport)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false" TIMEOUT 300)
endforeach()

# The status bar during a transfer, photographed in a real X server; the picture is kept
# in the build folder's artefacts.
find_program(XVFB_RUN xvfb-run)
add_executable(transfer_screenshot_test ${CMAKE_CURRENT_LIST_DIR}/transfer_screenshot_test.cpp)
target_link_libraries(transfer_screenshot_test PRIVATE transfer_testsupport)
target_compile_definitions(transfer_screenshot_test PRIVATE
    FLASHKEEP_ARTEFACT_DIR="${CMAKE_BINARY_DIR}/artefacts")
if(XVFB_RUN)
    add_test(NAME transfer_screenshot_test
             COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24" $<TARGET_FILE:transfer_screenshot_test>)
    # The X client libraries (D-Bus among them) keep memory to the end; that is not ours.
    set_tests_properties(transfer_screenshot_test PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_QPA_PLATFORMTHEME=;QT_LOGGING_RULES=qt.qpa.*=false;ASAN_OPTIONS=detect_leaks=0"
        TIMEOUT 300)
else()
    message(STATUS "xvfb-run not found: the status bar screenshot is not taken")
endif()
