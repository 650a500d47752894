# Checks a link host (host_main.c) and runs it on a directory holding SIZE.DAT of 12,345
# bytes. The host takes the address of every function of the header, so its import table
# must name every export of carrylib.dll, each by name (an import by ordinal would reach
# another function once a later DLL numbers its exports otherwise):
#   cmake -DHOST=... -DWORK=... -DEMULATOR=A|B... -DREADOBJ=llvm-readobj -P run_host.cmake
foreach(var HOST WORK EMULATOR READOBJ)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")  # a list, its items joined by "|"

execute_process(COMMAND ${READOBJ} --coff-imports ${HOST}
                RESULT_VARIABLE status OUTPUT_VARIABLE table ERROR_VARIABLE table)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${READOBJ} cannot read ${HOST}:\n${table}")
endif()
# Each "Import { Name: DLL ... Symbol: NAME (HINT) ... }" block; an import by ordinal has
# an empty NAME. carrylib.dll may have more than one block.
string(REGEX MATCHALL "Import {[^}]*}" blocks "${table}")
set(imported "")
set(by_ordinal "")
foreach(block IN LISTS blocks)
  if(NOT block MATCHES "Name: carrylib\\.dll\n")
    continue()
  endif()
  string(REGEX MATCHALL "Symbol: [^\n]*" symbols "${block}")
  foreach(symbol IN LISTS symbols)
    if(symbol MATCHES "^Symbol: ([A-Za-z0-9_]+) \\([0-9]+\\)$")
      list(APPEND imported ${CMAKE_MATCH_1})
    else()
      list(APPEND by_ordinal "${symbol}")
    endif()
  endforeach()
endforeach()
if(by_ordinal)
  message(FATAL_ERROR "${HOST} imports from carrylib.dll by ordinal:\n  ${by_ordinal}\n${table}")
endif()
list(REMOVE_DUPLICATES imported)
list(SORT imported)
set(exports CloseFileLib CopyFileExt CopyFileExt2 DeleteFileEx GetArcFileName GetArcName
            GetCopyFileErr GetFileDateEx GetFileSizeEx GetFilesCount GetFirstFile InitFileLib
            IsFileExists RescanSearchDirectory SetCurrentDirectory SetCurrentMask SetFileAttr)
if(NOT imported STREQUAL exports)
  message(FATAL_ERROR "${HOST} imports from carrylib.dll\n  ${imported}\ninstead of\n  ${exports}")
endif()

file(REMOVE_RECURSE ${WORK})
string(REPEAT "0123456789" 1234 content)
file(WRITE ${WORK}/SIZE.DAT "${content}12345")
string(REPLACE "/" "\\" dir "Z:${WORK}/")
execute_process(COMMAND ${EMULATOR} ${HOST} ${dir}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${HOST} answered ${status} (its first wrong check):\n${out}")
endif()
