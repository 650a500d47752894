# The release zip as a host developer unpacks it: the files' modes in both zips, then the
# programs of its documentation (drain.c in README.md, dll_version.c in docs/interface.md)
# taken from the unpacked files and built as they say, with nothing but the zip's files. drain.c is linked three ways: with
# pkg-config's flags (libcarrylib.dll.a), and with import libraries made by GNU dlltool
# and llvm-dlltool from the zip's .def files as the README says. Each host's import table
# must name carrylib.dll's functions by name; each one drains a directory under Wine.
#   cmake -DZIP=... -DDEBUG_ZIP=... -DPACKAGE_NAME=... -DWORK=... -DCC=... -DDLLTOOL=...
#         -DLLVM_DLLTOOL=... -DREADOBJ=... -DPKG_CONFIG=...
#         -DEMULATOR=A|B... -P examples_test.cmake
set(REQUIRED ZIP DEBUG_ZIP PACKAGE_NAME WORK CC DLLTOOL LLVM_DLLTOOL READOBJ PKG_CONFIG EMULATOR)
include(${CMAKE_CURRENT_LIST_DIR}/zip_test_start.cmake)
file(MAKE_DIRECTORY ${WORK}/unpacked)

# The modes stored in the zips, whatever the builder's umask was: programs and DLLs
# rwxr-xr-x, everything else rw-r--r--.
find_program(ZIPINFO zipinfo REQUIRED)
foreach(zip ${ZIP} ${DEBUG_ZIP})
  run(${ZIPINFO} ${zip})
  string(REGEX MATCHALL "\n[-d][-rwxsStT]+ [^\n]*" entries "${output}")
  if(NOT entries)
    message(FATAL_ERROR "zipinfo lists nothing in ${zip}:\n${output}")
  endif()
  foreach(entry IN LISTS entries)
    string(STRIP "${entry}" entry)
    string(REGEX MATCH "^([^ ]+) .* ([^ ]+)$" entry "${entry}")
    set(mode ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(name MATCHES "\\.(dll|exe)$")
      set(wanted -rwxr-xr-x)
    else()
      set(wanted -rw-r--r--)
    endif()
    if(NOT mode STREQUAL wanted)
      message(FATAL_ERROR "${zip}: ${name} is stored as ${mode}, not ${wanted}")
    endif()
  endforeach()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${WORK}/unpacked
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${ZIP} does not unpack")
endif()
set(root ${WORK}/unpacked/${PACKAGE_NAME})

# The C block named NAME (```c NAME) of the unpacked DOCUMENT, written to WORK/NAME.
function(extract name document)
  file(READ ${root}/${document} text)
  set(fence "```c ${name}\n")
  string(FIND "${text}" "${fence}" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "the package's ${document} has no C block named ${name}")
  endif()
  string(LENGTH "${fence}" length)
  math(EXPR start "${start} + ${length}")
  string(SUBSTRING "${text}" ${start} -1 rest)
  string(FIND "${rest}" "\n```" end)
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${rest}" 0 ${end} code)
  file(WRITE ${WORK}/${name} "${code}")
endfunction()
extract(drain.c share/doc/carrylib/README.md)
extract(dll_version.c share/doc/carrylib/interface.md)

set(warnings -std=c99 -Wall -Wextra -pedantic -Werror)
# pkg-config's flags, from the zip's own carrylib.pc.
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${root}/lib/pkgconfig
                        PKG_CONFIG_LIBDIR=${root}/lib/pkgconfig
                        ${PKG_CONFIG} --cflags --libs carrylib
                RESULT_VARIABLE status OUTPUT_VARIABLE flags ERROR_VARIABLE flags
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know carrylib from ${root}/lib/pkgconfig:\n${flags}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
file(MAKE_DIRECTORY ${WORK}/pkg-config ${WORK}/dlltool ${WORK}/llvm-dlltool)
run(${CC} ${warnings} ${WORK}/drain.c ${flags} -o ${WORK}/pkg-config/drain.exe)
# The README's commands for an import library of one's own.
run(${DLLTOOL} -d ${root}/lib/carrylib.def -l ${WORK}/dlltool/libcarrylib.a)
run(${CC} ${warnings} ${WORK}/drain.c -I${root}/include -L${WORK}/dlltool -lcarrylib
    -o ${WORK}/dlltool/drain.exe)
file(READ ${root}/lib/carrylib-llvm.def llvm_def)
if(NOT llvm_def MATCHES "\n.   llvm-dlltool ([^\n]*)\n")
  message(FATAL_ERROR "carrylib-llvm.def states no llvm-dlltool command:\n${llvm_def}")
endif()
separate_arguments(llvm_command UNIX_COMMAND "${CMAKE_MATCH_1}")
execute_process(COMMAND ${LLVM_DLLTOOL} ${llvm_command}
                WORKING_DIRECTORY ${root}/lib RESULT_VARIABLE status ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the command of carrylib-llvm.def fails: ${llvm_command}\n${out}")
endif()
file(RENAME ${root}/lib/carrylib-llvm.lib ${WORK}/llvm-dlltool/carrylib-llvm.lib)
run(${CC} ${warnings} ${WORK}/drain.c -I${root}/include ${WORK}/llvm-dlltool/carrylib-llvm.lib
    -o ${WORK}/llvm-dlltool/drain.exe)
run(${CC} ${warnings} ${WORK}/dll_version.c -I${root}/include -lversion
    -o ${WORK}/pkg-config/dll_version.exe)

# drain.c uses these functions, each from carrylib.dll by name.
set(drain_imports CloseFileLib CopyFileExt GetCopyFileErr GetFirstFile InitFileLib
                  RescanSearchDirectory SetCurrentDirectory SetCurrentMask)
foreach(way pkg-config dlltool llvm-dlltool)
  set(host ${WORK}/${way}/drain.exe)
  run(${READOBJ} --coff-imports ${host})
  string(REGEX MATCHALL "Import {[^}]*}" blocks "${output}")
  set(imported "")
  foreach(block IN LISTS blocks)
    if(block MATCHES "Name: carrylib\\.dll\n")
      string(REGEX MATCHALL "Symbol: [^\n]*" symbols "${block}")
      foreach(symbol IN LISTS symbols)
        if(NOT symbol MATCHES "^Symbol: ([A-Za-z0-9_]+) \\([0-9]+\\)$")
          message(FATAL_ERROR "${host} imports by ordinal: ${symbol}\n${output}")
        endif()
        list(APPEND imported ${CMAKE_MATCH_1})
      endforeach()
    endif()
  endforeach()
  list(SORT imported)
  if(NOT imported STREQUAL drain_imports)
    message(FATAL_ERROR "${host} imports\n  ${imported}\ninstead of\n  ${drain_imports}")
  endif()
  file(COPY ${root}/bin/carrylib.dll DESTINATION ${WORK}/${way})

  # A.DAT moves; B.DAT's name is taken in DEST by another file, so it fails and stays.
  set(in ${WORK}/${way}/incoming)
  set(store ${WORK}/${way}/store)
  file(WRITE ${in}/A.DAT "the file that moves")
  file(WRITE ${in}/B.DAT "the file whose name is taken")
  file(WRITE ${in}/C.TXT "a file the mask leaves")
  file(WRITE ${store}/B.DAT "another file")
  string(REPLACE "/" "\\" in_dir "Z:${in}")
  string(REPLACE "/" "\\" store_dir "Z:${store}")
  execute_process(COMMAND ${EMULATOR} ${host} ${in_dir} ${store_dir} "*.dat"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 1 OR NOT out MATCHES "moved  A.DAT, 19 bytes\r?\n"
     OR NOT out MATCHES "failed B.DAT: [^\n]+\r?\n" OR NOT out MATCHES "1 moved, 1 failed")
    message(FATAL_ERROR "${host} answered ${status}:\n${out}")
  endif()
  # Files only: the library's folder of copies being written stays, empty, in the store;
  # so does the folder that a move renames its source into before deleting it, in incoming.
  file(GLOB left LIST_DIRECTORIES false RELATIVE ${in} ${in}/*)
  file(GLOB arrived LIST_DIRECTORIES false RELATIVE ${store} ${store}/*)
  file(GLOB temporary ${store}/.carrylib-tmp/* ${in}/.carrylib-tmp/*)
  file(READ ${store}/A.DAT moved)
  if(NOT left STREQUAL "B.DAT;C.TXT" OR NOT arrived STREQUAL "A.DAT;B.DAT"
     OR NOT moved STREQUAL "the file that moves" OR temporary)
    message(FATAL_ERROR "${host}: incoming holds '${left}', the store '${arrived}'")
  endif()
endforeach()

# dll_version.exe beside the DLL: the resource's version is the header's.
string(REGEX MATCH "^carrylib-([0-9]+\\.[0-9]+\\.[0-9]+)-" version "${PACKAGE_NAME}")
set(version ${CMAKE_MATCH_1})
execute_process(COMMAND ${EMULATOR} ${WORK}/pkg-config/dll_version.exe
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "carrylib\\.dll: ${version}, header ${version}")
  message(FATAL_ERROR "dll_version.exe answered ${status}:\n${out}")
endif()
