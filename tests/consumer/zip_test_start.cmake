# The start of a test script of the release zip: every variable in REQUIRED set on the
# command line, EMULATOR turned into a list, the zip there, an empty WORK directory, and
# run(), which runs a command, fails the test when it fails, and leaves its output in
# `output`.
foreach(var ${REQUIRED})
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")  # a list, its items joined by "|"
if(NOT EXISTS ${ZIP})
  message(FATAL_ERROR "${ZIP} is missing: make it with scripts/package.sh")
endif()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${status}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
