# Run by CPack once the packages' files are staged (and stripped), before they are packed: the
# compiler's version notes (.comment, .note) go as well, as Debian's own packages strip them.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(f ${staged})
  if(IS_SYMLINK "${f}")
    continue()
  endif()
  file(READ "${f}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_VORL_STRIP}" --remove-section=.comment --remove-section=.note "${f}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
