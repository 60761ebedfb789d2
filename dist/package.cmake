# The Debian package, made by "cpack -G DEB" in the build folder: flashkeep_<version>_<arch>.deb.
# Included from the top level, where CPack has to be set up.
set(CPACK_PACKAGE_NAME flashkeep)
set(CPACK_PACKAGE_VENDOR Orlenta)
set(CPACK_PACKAGE_CONTACT "Flashkeep developers <dev@orlenta.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "manage the files on a Zephrin flash cartridge for the Nintendo 64")
set(CPACK_PACKAGE_DESCRIPTION
    "Flashkeep browses the ROMFS volume of a Zephrin cartridge, uploads and downloads files and
folders (converting Nintendo 64 ROM images to the Z64 byte order), renames, moves and deletes
them, and formats, checks and repairs the volume. It reaches the cartridge over USB, without root
rights thanks to the udev rule it installs, or over the network through flashkeep-proxy, which
can run as a systemd service.")
set(CPACK_PACKAGE_HOMEPAGE_URL https://orlenta.org/flashkeep)
set(CPACK_GENERATOR DEB)
# The service unit is written at install time from the install prefix; DESTDIR keeps that prefix
# the package's own (/usr) while CPack stages the files.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded or run at run time, so the library scan cannot see them: the SVG icons, the X11
# platform, and fusermount3 with which flashkeep-mount mounts for a user.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-qpa-plugins, fuse3")
# The toolkit's own texts (standard buttons) in the user's language, Wayland without XWayland, and the
# game database the ROM commands read (at run time, never copied).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland, mupen64plus-data")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
