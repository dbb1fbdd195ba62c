# Where --version sends a reader for the licence: the file the install puts
# there. In the zip that is LICENSE.txt; elsewhere the copyright file in the
# documentation directory under the install prefix, so /usr/share/doc/qmrank
# for the Debian package (prefix /usr) and /usr/local/share/doc/qmrank for a
# source install. install.cmake installs it there.
include(GNUInstallDirs)
set(QMRANK_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/qmrank)
if(WIN32)
  set(QMRANK_LICENSE_FILE "LICENSE.txt beside qmrank.exe")
else()
  set(QMRANK_LICENSE_FILE "${CMAKE_INSTALL_FULL_DATADIR}/doc/qmrank/copyright")
endif()
