# What `cmake --install` puts under the prefix, in the usual GNU folders, and the Debian package
# that `cpack -G DEB` makes of it.
include(GNUInstallDirs)

set(OV_DATA ${PROJECT_SOURCE_DIR}/data)
install(TARGETS ovanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/create-db DESTINATION ${CMAKE_INSTALL_BINDIR}
        RENAME ovanta-create-db)
install(FILES ${PROJECT_SOURCE_DIR}/scripts/embedded-env DESTINATION ${CMAKE_INSTALL_DATADIR}/ovanta)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/db/ DESTINATION ${CMAKE_INSTALL_DATADIR}/ovanta/db)

install(FILES ${OV_DATA}/ovanta.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${OV_DATA}/icons/ovanta.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${OV_DATA}/icons/ovanta-${size}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ovanta.png)
endforeach()
foreach(page ovanta.1 ovanta-create-db.1)
  configure_file(${OV_DATA}/${page} ${CMAKE_CURRENT_BINARY_DIR}/data/${page} @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/data/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
configure_file(${OV_DATA}/es.ovanta.Ovanta.metainfo.xml ${CMAKE_CURRENT_BINARY_DIR}/data/es.ovanta.Ovanta.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/data/es.ovanta.Ovanta.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_PACKAGE_NAME ovanta)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Ovanta)
set(CPACK_PACKAGE_CONTACT "Ovanta <soporte@ovanta.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Business system on a Firebird database")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop business system for Spanish-speaking users: a data dictionary kept in the database\n"
    "configures every form; master files, documents from templates, database menus, an SQL console\n"
    "and reports stored in the database.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The client library is loaded at run time, so no linker dependency names it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-server-core, firebird3.0-utils, qt6-translations-l10n")
include(CPack)
