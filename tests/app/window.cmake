# Widget tests of the window, run on the offscreen platform. Each test executable gets a
# settings folder of its own so that no run sees another's saved values.
find_package(Qt6 REQUIRED COMPONENTS Test Widgets)

# Plays the user's part in modal dialogs; shared by the window's test programs.
add_library(testsupport_dialogs STATIC
    ${CMAKE_CURRENT_LIST_DIR}/modalanswerer.cpp ${CMAKE_CURRENT_LIST_DIR}/modalanswerer.h)
target_include_directories(testsupport_dialogs PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(testsupport_dialogs PUBLIC Qt6::Widgets)

# flashkeep_add_window_test(NAME SOURCE [LIBS ...]) adds a Qt Test program run offscreen.
function(flashkeep_add_window_test name source)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE app testsupport_dialogs Qt6::Test ${ARG_LIBS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.config;XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.data;QT_LOGGING_RULES=qt.qpa.*=false"
        TIMEOUT 300)
endfunction()

flashkeep_add_window_test(app_model ${CMAKE_CURRENT_LIST_DIR}/tst_romfsmodel.cpp)
flashkeep_add_window_test(app_progress ${CMAKE_CURRENT_LIST_DIR}/tst_progress.cpp)

# Against the virtual cartridge, through the real proxy program.
flashkeep_add_window_test(app_mainwindow ${CMAKE_CURRENT_LIST_DIR}/tst_mainwindow.cpp LIBS testsupport_proxy)

# The real program under Xvfb, driven from the keyboard; screenshots land in the build tree.
find_program(XVFB_RUN_PROGRAM xvfb-run)
find_program(XDOTOOL_PROGRAM xdotool)
find_program(IMPORT_PROGRAM import)
if(XVFB_RUN_PROGRAM AND XDOTOOL_PROGRAM AND IMPORT_PROGRAM)
    add_test(NAME app_smoke_xvfb
        COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/smoke.sh $<TARGET_FILE:flashkeep> $<TARGET_FILE:flashkeep-proxy>
                $<TARGET_FILE:flashkeep-format> ${CMAKE_CURRENT_BINARY_DIR}/screenshots)
    set_tests_properties(app_smoke_xvfb PROPERTIES TIMEOUT 300 RUN_SERIAL ON)
endif()

# Over USB, against the cartridge emulated under umockdev.
if(COMMAND flashkeep_add_usb_test AND NOT FLASHKEEP_DEVICE_SKELETON)
    flashkeep_add_usb_test(app_mainwindow_usb SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_mainwindow_usb.cpp
                           LIBRARIES app testsupport_dialogs Qt6::Test)
    if(TEST app_mainwindow_usb)
        set_property(TEST app_mainwindow_usb APPEND PROPERTY ENVIRONMENT
            "QT_QPA_PLATFORM=offscreen" "XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/app_mainwindow_usb.config")
    endif()
endif()
