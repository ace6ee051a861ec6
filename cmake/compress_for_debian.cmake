# Run by CPack on its staging tree: Debian ships manual pages compressed at the highest level,
# without a time stamp or a file name inside, so that the same build gives the same package.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Could not compress ${page}")
  endif()
endforeach()
