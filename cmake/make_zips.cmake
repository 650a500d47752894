# Zips the release tree STAGE/NAME into DIST/NAME.zip and its debug files (bin/*.debug)
# into DIST/NAME-debug.zip, under the same folder, so that the debug zip unpacks over the
# other. The zips are reproducible: the entries are in sorted order, with the time of
# SOURCE_DATE_EPOCH (from the environment; 2026-01-01 without it) and no directory
# entries, so that the same tree gives the same bytes wherever it was built.
#   cmake -DSTAGE=... -DNAME=... -DDIST=... -P make_zips.cmake
foreach(var STAGE NAME DIST)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} 1767225600)  # 2026-01-01 00:00:00 UTC
endif()
string(TIMESTAMP mtime "%Y-%m-%d %H:%M:%S UTC" UTC)  # the time of SOURCE_DATE_EPOCH

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/${NAME}/*)
list(SORT files)
set(entries_main ${files})
list(FILTER entries_main EXCLUDE REGEX "\\.debug$")
set(entries_debug ${files})
list(FILTER entries_debug INCLUDE REGEX "\\.debug$")

file(MAKE_DIRECTORY ${DIST})
foreach(kind main debug)
  if(kind STREQUAL "main")
    set(out ${DIST}/${NAME}.zip)
  else()
    set(out ${DIST}/${NAME}-debug.zip)
  endif()
  list(JOIN entries_${kind} "\n" list_text)
  file(WRITE ${STAGE}/${kind}.list "${list_text}\n")
  file(REMOVE ${out})
  # Local time goes into the entries: in UTC, so that the builder's zone does not.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
            ${CMAKE_COMMAND} -E tar cf ${out} --format=zip "--mtime=${mtime}"
            --files-from=${STAGE}/${kind}.list
    WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${out} could not be written")
  endif()
endforeach()
