# The Windows build's own parts: the programs' icon and version resource, and the installer's
# script with the project's version (./run windows deploys the programs and runs makensis on it).
find_program(QXR_ICOTOOL icotool REQUIRED)
set(QXR_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
set(QXR_ICON ${QXR_WINDOWS_DIR}/qxr5148-config.ico)
set(QXR_ICON_PNGS
    ${CMAKE_SOURCE_DIR}/app/resources/qxr5148-config-32.png
    ${CMAKE_SOURCE_DIR}/app/resources/qxr5148-config-64.png
    ${CMAKE_SOURCE_DIR}/app/resources/qxr5148-config-256.png)
add_custom_command(OUTPUT ${QXR_ICON}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QXR_WINDOWS_DIR}
    COMMAND ${QXR_ICOTOOL} -c -o ${QXR_ICON} ${QXR_ICON_PNGS}
    DEPENDS ${QXR_ICON_PNGS}
    VERBATIM)
add_custom_target(qxr-windows-icon DEPENDS ${QXR_ICON})

# VERSIONINFO wants four numbers.
set(QXR_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
string(REPLACE "." "," QXR_VERSION_COMMAS "${QXR_VERSION_DOTS}")
foreach(program qxr5148-config qxr5148-sim)
    if(NOT TARGET ${program})
        continue()
    endif()
    if(program STREQUAL qxr5148-config)
        set(QXR_RC_DESCRIPTION "QXR5148 configurator")
    else()
        set(QXR_RC_DESCRIPTION "QXR5148 controller simulator")
    endif()
    set(QXR_RC_PROGRAM ${program})
    set(rc ${QXR_WINDOWS_DIR}/${program}.rc)
    set(QXR_MANIFEST ${QXR_WINDOWS_DIR}/${program}.manifest)
    configure_file(${CMAKE_SOURCE_DIR}/windows/program.manifest ${QXR_MANIFEST} @ONLY)
    configure_file(${CMAKE_SOURCE_DIR}/windows/program.rc.in ${rc} @ONLY)
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${QXR_ICON};${QXR_MANIFEST}")
    target_sources(${program} PRIVATE ${rc})
    add_dependencies(${program} qxr-windows-icon)
endforeach()

set(QXR_INSTALLER_NAME qxr5148-config-${PROJECT_VERSION}-setup.exe)
configure_file(${CMAKE_SOURCE_DIR}/windows/installer.nsi.in ${QXR_WINDOWS_DIR}/installer.nsi @ONLY)

# The test programs: texts through the 8-bit interfaces in UTF-8, as the programs have them.
set(QXR_RC_PROGRAM qxr5148-test)
set(QXR_MANIFEST ${QXR_WINDOWS_DIR}/qxr5148-test.manifest)
configure_file(${CMAKE_SOURCE_DIR}/windows/program.manifest ${QXR_MANIFEST} @ONLY)
file(CONFIGURE OUTPUT ${QXR_WINDOWS_DIR}/qxr5148-test.rc CONTENT "1 24 \"${QXR_MANIFEST}\"\n")
set(QXR_TEST_RC ${QXR_WINDOWS_DIR}/qxr5148-test.rc)
