# Zips the release tree STAGE/NAME into DIST/NAME.zip and its debug files (bin/*.pdb or
# bin/*.debug) into DIST/NAME-debug.zip, under the same folder, so that the debug zip
# unpacks over the other. The zips are reproducible: `zip -X -D` stores no directory
# entries and none of the extra fields that would carry the files' access and change times
# or owners, the entries are in sorted order, and each file is given the time of
# SOURCE_DATE_EPOCH (from the environment; 2026-01-01 without it), written in UTC. The
# files' modes are set here,
# whatever the builder's umask left: the binaries 0755, everything else (the debug files
# included) 0644.
#   cmake -DSTAGE=... -DNAME=... -DDIST=... -P make_zips.cmake
foreach(var STAGE NAME DIST)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} 1767225600)  # 2026-01-01 00:00:00 UTC
endif()
find_program(zip_program zip)
if(NOT zip_program)
  message(FATAL_ERROR "zip is missing: scripts/setup.sh installs it")
endif()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${STAGE} ${STAGE}/${NAME}/*)
list(SORT files)
set(entries_main ${files})
list(FILTER entries_main EXCLUDE REGEX "\\.(debug|pdb)$")
set(entries_debug ${files})
list(FILTER entries_debug INCLUDE REGEX "\\.(debug|pdb)$")

execute_process(COMMAND touch -d "@$ENV{SOURCE_DATE_EPOCH}" ${files}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the files of ${STAGE}/${NAME} could not be dated")
endif()
set(files_binary ${files})
list(FILTER files_binary INCLUDE REGEX "\\.(dll|exe)$")
set(files_plain ${files})
list(FILTER files_plain EXCLUDE REGEX "\\.(dll|exe)$")
set(modes_binary OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                 WORLD_EXECUTE)
set(modes_plain OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(kind binary plain)
  foreach(path IN LISTS files_${kind})
    file(CHMOD ${STAGE}/${path} PERMISSIONS ${modes_${kind}})
  endforeach()
endforeach()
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
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${zip_program} -X -D -q ${out} -@
    INPUT_FILE ${STAGE}/${kind}.list
    WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${out} could not be written")
  endif()
endforeach()
