# Where the programs and their files go when installed, their manual pages, and the Debian
# package that `./run package` makes with CPack (configured with CMAKE_INSTALL_PREFIX=/usr).
include(GNUInstallDirs)

set(QXR_PACKAGE_NAME qxr5148-config)
set(QXR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${QXR_PACKAGE_NAME})
set(QXR_PACKAGE_MAINTAINER "The QXR5148 configurator developers <qxr5148-config@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
# Whatever the builder's umask, the package's folders are rwxr-xr-x.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

find_program(QXR_HELP2MAN help2man)
find_program(QXR_GZIP gzip)

# qxr_add_manpage(target "what it is, in a few words" [INCLUDE file.h2m]): the section 1 page made
# from the program's own --help and --version, so that it never falls behind the program; the
# include file adds sections that --help has no room for.
function(qxr_add_manpage target description)
    cmake_parse_arguments(M "" "INCLUDE" "" ${ARGN})
    if(NOT QXR_HELP2MAN OR NOT QXR_GZIP OR CMAKE_CROSSCOMPILING)
        message(STATUS "help2man or gzip missing: no manual page for ${target}")
        return()
    endif()
    set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
    set(include)
    if(M_INCLUDE)
        get_filename_component(M_INCLUDE ${M_INCLUDE} ABSOLUTE)
        set(include --include=${M_INCLUDE})
    endif()
    # The programs need no screen for --help; a sanitized build's leaks at exit are no fault here.
    add_custom_command(OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            ${QXR_HELP2MAN} --no-info --section=1 --name=${description} ${include} --output=${page}
            $<TARGET_FILE:${target}>
        COMMAND ${QXR_GZIP} -9nf ${page}
        DEPENDS ${target} ${M_INCLUDE}
        VERBATIM)
    add_custom_target(${target}-manpage ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# The documentation folder: the README (with its picture), Debian's machine-readable copyright
# file carrying the licence, and the changelog a Debian package must have.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${QXR_DOC_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${QXR_DOC_DIR}/docs FILES_MATCHING PATTERN "*.png")

file(READ ${CMAKE_SOURCE_DIR}/LICENSE QXR_LICENSE)
string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" QXR_LICENSE_BODY "${QXR_LICENSE}")
string(STRIP "${QXR_LICENSE_BODY}" QXR_LICENSE_BODY)
string(REGEX REPLACE "\n\n" "\n.\n" QXR_LICENSE_BODY "${QXR_LICENSE_BODY}")
string(REGEX REPLACE "\n" "\n " QXR_LICENSE_BODY "${QXR_LICENSE_BODY}")
# Written only when changed, so that a new configure rebuilds nothing.
string(CONCAT QXR_COPYRIGHT
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${QXR_PACKAGE_NAME}\n"
    "Upstream-Contact: ${QXR_PACKAGE_MAINTAINER}\n"
    "\n"
    "Files: *\n"
    "Copyright: 2026 The QXR5148 configurator developers\n"
    "License: Expat\n"
    " ${QXR_LICENSE_BODY}\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package/copyright CONTENT "${QXR_COPYRIGHT}" @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/copyright DESTINATION ${QXR_DOC_DIR})

# The day of the build; SOURCE_DATE_EPOCH, where set, makes it (and so the package) reproducible.
string(TIMESTAMP QXR_CHANGELOG_DATE "%a, %d %b %Y 00:00:00 +0000" UTC)
string(CONCAT QXR_CHANGELOG
    "${QXR_PACKAGE_NAME} (${PROJECT_VERSION}) unstable; urgency=medium\n"
    "\n"
    "  * Version ${PROJECT_VERSION} of the QXR5148 configurator and its controller simulator.\n"
    "\n"
    " -- ${QXR_PACKAGE_MAINTAINER}  ${QXR_CHANGELOG_DATE}\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package/changelog CONTENT "${QXR_CHANGELOG}" @ONLY)
if(QXR_GZIP)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
        COMMAND ${QXR_GZIP} -9nkf ${CMAKE_BINARY_DIR}/package/changelog
        DEPENDS ${CMAKE_BINARY_DIR}/package/changelog
        VERBATIM)
    add_custom_target(qxr-changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
    install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION ${QXR_DOC_DIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QXR_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The QXR5148 configurator developers")
set(CPACK_PACKAGE_CONTACT ${QXR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configurator for the QXR5148 GSM alarm and access-control controller")
# Lines of Debian's extended description, each under 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "With this desktop program an alarm installer connects a QXR5148 GSM alarm\n"
    "and access-control controller to the PC by a serial port, edits its\n"
    "configuration, writes it into the controller with verification, reads it\n"
    "back, keeps it in project files, reads the event log, enrols cards and\n"
    "exports lists to spreadsheets. The same program runs its operations from\n"
    "the command line, for scripts and many controllers.\n"
    "\n"
    "The package also holds qxr5148-sim, a controller simulator on a\n"
    "pseudo-terminal for trying the configurator without hardware.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QXR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Qt's own Russian texts (the boxes' buttons, the file dialogs), which the Russian interface loads.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n")
# Plugins are loaded, not linked: dpkg-shlibdeps cannot see them, so the package looks at the program.
set(CPACK_QXR_PROGRAM ${CMAKE_BINARY_DIR}/app/qxr5148-config)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackagePlugins.cmake)
include(CPack)
