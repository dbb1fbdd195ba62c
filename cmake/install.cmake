# Installing qmrank: the Debian package (programs, man pages, documentation)
# on Linux, the zip of programs and text files on Windows.
include(GNUInstallDirs)

set(QMRANK_MAINTAINER "qmrank maintainers <maintainers@users.noreply.c-seed-cba27076.example>"
    CACHE STRING "The maintainer named in the packages")
set(CPACK_PACKAGE_NAME qmrank)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the qmrank authors")
set(CPACK_PACKAGE_CONTACT ${QMRANK_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# The same bytes from one commit: see cpack_project.cmake.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake)
set(CPACK_QMRANK_SOURCE_DIR ${PROJECT_SOURCE_DIR})
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in QMRANK_CHANGELOG_TRAILER
     REGEX "^ -- ")
string(REGEX REPLACE "^ -- .*  " "" CPACK_QMRANK_CHANGELOG_DATE "${QMRANK_CHANGELOG_TRAILER}")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # README.txt, nightly.bat and LICENSE.txt as Windows text, with CR LF
  # line ends; README.txt is written for Windows, not taken from README.md.
  set(QMRANK_WINDOWS_TEXTS)
  foreach(source packaging/windows/README.txt packaging/windows/nightly.bat LICENSE)
    get_filename_component(name ${source} NAME)
    if(name STREQUAL "LICENSE")
      set(name LICENSE.txt)
    endif()
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${name})
    add_custom_command(
      OUTPUT ${output}
      COMMAND sed "s/$/\\r/" ${PROJECT_SOURCE_DIR}/${source} > ${output}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source}
      VERBATIM)
    list(APPEND QMRANK_WINDOWS_TEXTS ${output})
  endforeach()
  add_custom_target(qmrank_windows_texts ALL DEPENDS ${QMRANK_WINDOWS_TEXTS})
  install(TARGETS qmrank qmrank-world RUNTIME DESTINATION .)
  if(QMRANK_LEAGUE)
    install(TARGETS qmrank-league RUNTIME DESTINATION .)
  endif()
  install(FILES ${QMRANK_WINDOWS_TEXTS} DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/reproducible_zip.cmake)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME qmrank-${PROJECT_VERSION}-win32)
  else()
    set(CPACK_PACKAGE_FILE_NAME qmrank-${PROJECT_VERSION}-win64)
  endif()
  include(CPack)
  return()
endif()

find_program(GZIP_PROGRAM gzip REQUIRED)

# The machine-readable copyright file, its licence text taken from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE QMRANK_LICENSE_TEXT)
string(REGEX REPLACE "^MIT License\n\nCopyright[^\n]*\n\n" "" QMRANK_LICENSE_TEXT "${QMRANK_LICENSE_TEXT}")
string(REGEX REPLACE "\n+$" "" QMRANK_LICENSE_TEXT "${QMRANK_LICENSE_TEXT}")
string(REPLACE "\n\n" "\n.\n" QMRANK_LICENSE_TEXT "${QMRANK_LICENSE_TEXT}")
string(REPLACE "\n" "\n " QMRANK_LICENSE_TEXT " ${QMRANK_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in
               ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
               ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)

# Man pages and documentation are installed compressed, as Debian wants.
set(QMRANK_COMPRESSED)
foreach(source docs/qmrank.1 docs/qmrank-world.1 docs/qmrank-league.1 README.md docs/reference.md
               ${CMAKE_CURRENT_BINARY_DIR}/changelog)
  get_filename_component(name ${source} NAME)
  get_filename_component(path ${source} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  set(output ${CMAKE_CURRENT_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/compressed
    COMMAND ${GZIP_PROGRAM} -9n -c ${path} > ${output}
    DEPENDS ${path}
    VERBATIM)
  list(APPEND QMRANK_COMPRESSED ${output})
endforeach()
add_custom_target(qmrank_compressed_docs ALL DEPENDS ${QMRANK_COMPRESSED})

install(TARGETS qmrank qmrank-world RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/compressed/qmrank.1.gz
              ${CMAKE_CURRENT_BINARY_DIR}/compressed/qmrank-world.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The league is built only where libsodium is.
if(QMRANK_LEAGUE)
  install(TARGETS qmrank-league RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/compressed/qmrank-league.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/compressed/README.md.gz
              ${CMAKE_CURRENT_BINARY_DIR}/compressed/reference.md.gz
              ${CMAKE_CURRENT_BINARY_DIR}/compressed/changelog.gz
              ${CMAKE_CURRENT_BINARY_DIR}/copyright
        DESTINATION ${QMRANK_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rank the player ships of a BBS space game")
set(CPACK_PACKAGE_DESCRIPTION
    "Run in the game's directory, qmrank values every player ship, links the\n\
players into ranked order inside PLAYER.QM and writes the bulletins\n\
rankings.ans and rankings.txt, byte for byte as the DOS program did. It\n\
also shows what a run would do without writing (--dry-run), explains each\n\
value (--explain) and writes the bulletin as a web page (--html) and as a\n\
picture (--png).\n\
qmrank-league joins the boards of several BBSes into a league, from\n\
signed packets a mailer such as binkd carries (where built with libsodium).\n\
qmrank-world writes demo games for trying it out.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QMRANK_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils) # a tool for a game's sysop, no game itself
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded only by a run that asks for a picture, so no link names it; and
# only recommended, as it brings libgd's image libraries and fonts (about
# 50 MiB) that every other run goes without.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libansilove1")
if(QMRANK_DEBIAN_ARCH)
  # A cross build: the package is for the target's architecture, and
  # dpkg-shlibdeps finds its dependencies in the libraries installed here
  # for that architecture (cpack_project.cmake names it).
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QMRANK_DEBIAN_ARCH})
endif()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
