# Read by cpack before it makes a package. Every package and zip of one
# commit is the same bytes wherever it is built: the files' times are the
# commit's (SOURCE_DATE_EPOCH, which the DEB and ZIP generators use), unless
# the caller gives another. A copy of the sources without git history takes
# the date of the changelog's entry.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_QMRANK_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR epoch STREQUAL "")
    execute_process(COMMAND date -d "${CPACK_QMRANK_CHANGELOG_DATE}" +%s
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()

# A cross-built package takes its dependencies from the libraries of its own
# architecture (libc6:ARCH and the others, installed beside this machine's).
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
endif()
