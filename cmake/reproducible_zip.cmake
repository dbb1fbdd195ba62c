# Run by cpack once it has made the zip, to make it again as the same bytes
# from one commit wherever it is built: CPack's zip lists the files in the
# order the file system gave them and records their owners. This one holds
# them sorted by name, with no owners or other extra fields, the time of
# SOURCE_DATE_EPOCH (set by cpack_project.cmake) and fixed modes.
find_program(QMRANK_ZIP zip REQUIRED)
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  set(work ${zip}.contents)
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${work}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${work} ${work}/*)
  list(SORT files)
  foreach(name IN LISTS files)
    if(name MATCHES "\\.exe$")
      file(CHMOD ${work}/${name} FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
           GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      file(CHMOD ${work}/${name} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
  execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH} ${files} WORKING_DIRECTORY ${work}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${zip})
  # -X: no owners or extended times; -D: no directory entries. The DOS time
  # of each entry is written in UTC.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${QMRANK_ZIP} -X -D -q -9 ${zip} ${files}
                  WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${work})
endforeach()
