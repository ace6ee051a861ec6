# Run by CPack on its staging tree: Debian ships manual pages and the changelog compressed at
# the highest level, without a time stamp or a file name inside, so that the same build gives
# the same package.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
file(GLOB_RECURSE changelogs "${CPACK_TEMPORARY_DIRECTORY}/*/share/doc/*/changelog")
foreach(file IN LISTS pages changelogs)
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Could not compress ${file}")
  endif()
endforeach()
