# Installing qmrank and its man page, and the Debian package.
include(GNUInstallDirs)

find_program(GZIP_PROGRAM gzip)
set(QMRANK_MAN_PAGE ${CMAKE_CURRENT_BINARY_DIR}/qmrank.1.gz)
add_custom_command(
  OUTPUT ${QMRANK_MAN_PAGE}
  COMMAND ${GZIP_PROGRAM} -9n -c ${CMAKE_CURRENT_SOURCE_DIR}/docs/qmrank.1 > ${QMRANK_MAN_PAGE}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/qmrank.1
  VERBATIM)
add_custom_target(qmrank_man_page ALL DEPENDS ${QMRANK_MAN_PAGE})

install(TARGETS qmrank RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QMRANK_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qmrank)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "qmrank maintainers <qmrank@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rank the player ships of a BBS space game")
set(CPACK_PACKAGE_DESCRIPTION
    "Run in the game's directory, qmrank values every player ship, links the players into ranked order inside PLAYER.QM and writes rankings.ans and rankings.txt.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
