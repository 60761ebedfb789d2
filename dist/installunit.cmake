# Run by "cmake --install" and CPack: writes the proxy's service unit with the path the proxy is
# installed at. CMAKE_INSTALL_PREFIX is the prefix in effect now (CPack sets DESTDIR for its own).
cmake_path(ABSOLUTE_PATH FLASHKEEP_UNIT_DIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE unit_dir)
cmake_path(ABSOLUTE_PATH FLASHKEEP_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE bin_dir)
set(FLASHKEEP_PROXY_PATH "${bin_dir}/flashkeep-proxy")
set(unit "${unit_dir}/flashkeep-proxy@.service")
message(STATUS "Installing: $ENV{DESTDIR}${unit}")
configure_file("${FLASHKEEP_UNIT_TEMPLATE}" "$ENV{DESTDIR}${unit}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${unit}")
