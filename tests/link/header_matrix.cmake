# Compiles header_use.c against include/carrylib.h in every standard of LANGUAGE (C or
# CXX), with every warning an error: alone; after <windows.h>, a lean <windows.h>,
# <winbase.h> and <processenv.h> (each makes SetCurrentDirectory a macro, the last without
# defining _WINDOWS_ or _WINBASE_); and before <windows.h>:
#   cmake -DLANGUAGE=C|CXX -DC=... -DCXX=... -DSOURCE_DIR=... -DWORK=... -P header_matrix.cmake
foreach(var LANGUAGE C CXX SOURCE_DIR WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
file(MAKE_DIRECTORY ${WORK})
set(source ${SOURCE_DIR}/tests/link/header_use.c)
set(variants "alone" "-DWITH_WINDOWS" "-DWITH_WINDOWS -DWIN32_LEAN_AND_MEAN" "-DWITH_WINBASE"
             "-DWITH_PROCESSENV" "-DWINDOWS_AFTER")
set(failures "")
set(count 0)
foreach(language ${LANGUAGE})
  if(language STREQUAL C)
    set(standards c89 c99 c11 c17)
    set(compiler ${C})
    set(as -xc)
  else()
    set(standards c++98 c++03 c++11 c++14 c++17 c++20)
    set(compiler ${CXX})
    set(as -xc++)
  endif()
  foreach(standard ${standards})
    foreach(variant ${variants})
      if(variant STREQUAL "alone")
        set(defines "")
      else()
        separate_arguments(defines UNIX_COMMAND "${variant}")
      endif()
      execute_process(
        COMMAND ${compiler} ${as} -std=${standard} -Wall -Wextra -pedantic -Werror ${defines}
                -I${SOURCE_DIR}/include -c ${source} -o ${WORK}/header_use_${LANGUAGE}.o
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
      math(EXPR count "${count} + 1")
      if(NOT status EQUAL 0)
        string(APPEND failures "\n-std=${standard} ${variant}:\n${out}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "carrylib.h does not compile cleanly:${failures}")
endif()
message(STATUS "carrylib.h compiles cleanly in ${count} combinations")
