# Read by cpack: the Qt plugins the built program will load, as package dependencies.
if(CPACK_GENERATOR STREQUAL "DEB" AND EXISTS "${CPACK_QXR_PROGRAM}")
    execute_process(COMMAND readelf -d "${CPACK_QXR_PROGRAM}" OUTPUT_VARIABLE qxr_dynamic ERROR_QUIET)
    # Linked with Qt's SQL module, it opens its SQLite databases through Qt's driver plugin.
    if(qxr_dynamic MATCHES "libQt6Sql\\.so")
        string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libqt6sql6-sqlite")
        # The company's store on a PostgreSQL server needs Qt's driver for it; without a server the
        # program does without.
        set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql")
    endif()
endif()
