# `make package`: a Debian package of the window and quenzel-cli, built by CPack
# from the install rules; nothing from tests/ or bench/ has any.
set(QUENZEL_MAINTAINER "Quenzel maintainers <maintainers@users.noreply.c-seed-e7baf2cd.example>"
    CACHE STRING "Maintainer of the Debian package")

# Debian wants a changelog and the copyright beside it, in the package's own name.
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/quenzel)
configure_file(data/changelog.in doc/changelog @ONLY)
add_custom_command(
  OUTPUT doc/changelog.gz
  COMMAND gzip -9nkf changelog
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/doc
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog
  VERBATIM)
add_custom_target(quenzel-changelog ALL DEPENDS doc/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.gz data/copyright DESTINATION ${docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenzel)
set(CPACK_PACKAGE_VENDOR "The Quenzel developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUENZEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encipher files and folders with a password")
set(CPACK_PACKAGE_DESCRIPTION
    "Quenzel enciphers files in place under a password: one file, every file below a
folder, or a whole removable drive. It tells whether a file is enciphered under
the current password, keeps an enciphered password safe, wipes files and folder
trees, and generates random passwords and key files.

The package holds the Qt window, quenzel, and a command line for scripts and
servers, quenzel-cli, which needs no display.

The file format carries no message authentication code and keys each file's
stream by its name; see the manual pages.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its platform plugins at run time, out of dpkg-shlibdeps' sight;
# without one the window cannot open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
# On a Wayland desktop the window runs natively only with Qt's Wayland plugin;
# without it, it falls back to XWayland, where other X clients see what is typed.
# Qt's own texts (the dialogs' buttons) in the user's language come from there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
# `quenzel-cli safe clip` reaches the clipboard through one of these; the window needs none.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wl-clipboard | xclip | xsel")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# A package without its manual pages, or of sanitizer binaries, is refused.
set(refusals)
if(NOT HELP2MAN_EXECUTABLE)
  list(APPEND refusals "help2man was not found, so there are no manual pages: run scripts/install-deps --package and configure again")
endif()
if(QUENZEL_SANITIZE)
  list(APPEND refusals "this is a sanitizer build")
endif()
if(NOT QUENZEL_BUILD_APP)
  list(APPEND refusals "the window is not built (QUENZEL_BUILD_APP is OFF)")
endif()
if(refusals)
  list(JOIN refusals "; " refusals)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/RefusePackage.cmake
       "message(FATAL_ERROR \"No package: ${refusals}.\")\n")
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_BINARY_DIR}/RefusePackage.cmake)
endif()

include(CPack)
