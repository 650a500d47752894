# Runs a link host (host_main.c) on a directory holding SIZE.DAT of 12,345 bytes:
#   cmake -DHOST=... -DWORK=... -DEMULATOR=A|B... -P run_host.cmake
foreach(var HOST WORK EMULATOR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")  # a list, its items joined by "|"
file(REMOVE_RECURSE ${WORK})
string(REPEAT "0123456789" 1234 content)
file(WRITE ${WORK}/SIZE.DAT "${content}12345")
string(REPLACE "/" "\\" dir "Z:${WORK}/")
execute_process(COMMAND ${EMULATOR} ${HOST} ${dir}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${HOST} answered ${status} (its first wrong check):\n${out}")
endif()
