# What `cmake --install` puts under the prefix, in the usual GNU folders, and the Debian package
# that `cpack -G DEB` makes of it.
include(GNUInstallDirs)

set(OV_DATA ${PROJECT_SOURCE_DIR}/data)
install(TARGETS ovanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/create-db DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME ovanta-create-db)
install(FILES ${PROJECT_SOURCE_DIR}/scripts/embedded-env DESTINATION ${CMAKE_INSTALL_DATADIR}/ovanta)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/db/ DESTINATION ${CMAKE_INSTALL_DATADIR}/ovanta/db)

# The desktop entry, the metainfo and the icons carry the component id.
set(OV_ID es.ovanta.ovanta)
install(FILES ${OV_DATA}/${OV_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${OV_DATA}/icons/ovanta.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${OV_ID}.svg)
foreach(size 16 32 48 64 128 256)
  install(FILES ${OV_DATA}/icons/ovanta-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${OV_ID}.png)
endforeach()
configure_file(${OV_DATA}/${OV_ID}.metainfo.xml ${CMAKE_CURRENT_BINARY_DIR}/data/${OV_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/data/${OV_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Man pages and the changelog go compressed, without a time stamp in the archive.
set(OV_GZ)
foreach(file ovanta.1 ovanta-create-db.1 changelog)
  configure_file(${OV_DATA}/${file} ${CMAKE_CURRENT_BINARY_DIR}/data/${file} @ONLY)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/data/${file}.gz
                     COMMAND gzip -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/data/${file} > ${CMAKE_CURRENT_BINARY_DIR}/data/${file}.gz
                     DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/data/${file} VERBATIM)
  list(APPEND OV_GZ ${CMAKE_CURRENT_BINARY_DIR}/data/${file}.gz)
endforeach()
add_custom_target(ovanta_docs ALL DEPENDS ${OV_GZ})
# A build of the program alone (scripts/run-demo's) leaves what cmake --install needs.
add_dependencies(ovanta ovanta_docs)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/data/ovanta.1.gz ${CMAKE_CURRENT_BINARY_DIR}/data/ovanta-create-db.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/data/changelog.gz ${OV_DATA}/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ovanta)

set(CPACK_PACKAGE_NAME ovanta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Ovanta)
set(CPACK_PACKAGE_CONTACT "Ovanta <soporte@ovanta.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Business system on a Firebird database")
# One string (a list would join its parts with ";"), lines within 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "A desktop business system for Spanish-speaking users: a data dictionary\n"
       "kept in the database configures every form; master files, documents from\n"
       "templates, database menus, an SQL console and reports stored in the\n"
       "database.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The client library is loaded at run time, so no linker dependency names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-server-core, firebird3.0-utils, qt6-translations-l10n")
include(CPack)
