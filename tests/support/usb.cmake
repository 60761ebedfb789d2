# testsupport_usb: the emulated USB cartridge (umockdev), and flashkeep_add_usb_test() to run a
# test executable under umockdev-wrapper. Without umockdev the USB tests are left out.
find_package(PkgConfig REQUIRED)
pkg_check_modules(UMOCKDEV IMPORTED_TARGET umockdev-1.0)
find_program(UMOCKDEV_WRAPPER umockdev-wrapper)

if(UMOCKDEV_FOUND AND UMOCKDEV_WRAPPER AND TARGET sim)
    add_library(testsupport_usb STATIC
        ${CMAKE_CURRENT_LIST_DIR}/usbemulation.cpp
        ${CMAKE_CURRENT_LIST_DIR}/usbemulation.h)
    target_include_directories(testsupport_usb PUBLIC ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(testsupport_usb PUBLIC sim PkgConfig::UMOCKDEV)
else()
    message(STATUS "umockdev or umockdev-wrapper not found: the USB tests are left out")
endif()

# flashkeep_add_usb_test(<name> SOURCES <files...> [LIBRARIES <targets...>])
# The executable builds its UsbEmulation first thing in main() and exits with 77 (skipped) when
# the preload library is missing.
function(flashkeep_add_usb_test name)
    if(NOT TARGET testsupport_usb)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE testsupport_usb ${ARG_LIBRARIES})
    # A crashed test leaves its umockdev.XXXXXX folder behind: keep those in the build tree.
    set(tmp ${CMAKE_BINARY_DIR}/tmp/usb)
    file(MAKE_DIRECTORY ${tmp})
    add_test(NAME ${name} COMMAND ${UMOCKDEV_WRAPPER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES
        SKIP_RETURN_CODE 77
        TIMEOUT 600
        ENVIRONMENT "ASAN_OPTIONS=verify_asan_link_order=0;TMPDIR=${tmp}")
endfunction()
