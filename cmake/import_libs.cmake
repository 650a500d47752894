# The import libraries of the DLL, and the .def files they are made from:
#   carrylib.def        for GNU dlltool: each line is the symbol a caller links == the name
#                       the DLL exports (the 64-bit one without the @N decorations);
#                       `dlltool -d carrylib.def -l libcarrylib.a` makes a working import
#                       library as it is
#   carrylib-llvm.def   for llvm-dlltool: every export under its own name except the two
#                       that have a link name of their own, which llvm-dlltool cannot give
#                       a different import name (it reads "A == B" as a weak alias)
#   libcarrylib.dll.a   the GNU import library: GNU dlltool, carrylib.def
#   carrylib.lib        the MSVC-format import library, for MSVC, clang-cl and lld-link (and
#                       what a mingw-w64 link with -static finds for -lcarrylib): llvm-dlltool
#                       with carrylib-llvm.def, plus include/carrylib_link_names.S for
#                       CarryGetFileSizeEx and CarrySetCurrentDirectory
# Every import in both libraries is by name. Each file is made in the build directory
# under a relative name, so that no build path goes into the archives' member names.
set(CARRY_DEF ${PROJECT_SOURCE_DIR}/include/carrylib.def)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CARRY_DEF})
file(READ ${CARRY_DEF} def_text)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  # x64 has one calling convention and undecorated names.
  string(REGEX REPLACE "@[0-9]+" "" def_text "${def_text}")
  string(REGEX REPLACE "^; Import definitions for the 32-bit carrylib.dll[^\n]*\n;[^\n]*\n;[^\n]*\n"
         "; Import definitions for the 64-bit carrylib.dll: each line is the name that a caller\n; links == the name that the DLL exports, so the usual command makes a working import\n; library:\n"
         def_text "${def_text}")
  set(llvm_machine i386:x86-64)
else()
  set(llvm_machine i386)
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/carrylib.def CONTENT "${def_text}")

# The .def for llvm-dlltool: the lines whose link name is the export's own name, said the
# MSVC way ("Name@N"; -k takes the @N off the import name of the 32-bit symbols).
string(REGEX MATCH "\nEXPORTS\n.*" exports "${def_text}")
string(REGEX MATCHALL " +([A-Za-z0-9]+)(@[0-9]+)? == ([A-Za-z0-9]+)\n" lines "${exports}")
set(llvm_lines "")
foreach(line IN LISTS lines)
  string(REGEX MATCH " +([A-Za-z0-9]+)(@[0-9]+)? == ([A-Za-z0-9]+)" line "${line}")
  if(CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_3)
    string(APPEND llvm_lines "    ${CMAKE_MATCH_1}${CMAKE_MATCH_2}\n")
  endif()
endforeach()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(llvm_bits "64-bit")
  set(llvm_k "")
else()
  set(llvm_bits "32-bit")
  set(llvm_k " -k")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/carrylib-llvm.def CONTENT
"; Import definitions of the ${llvm_bits} carrylib.dll for llvm-dlltool:
;   llvm-dlltool -m ${llvm_machine}${llvm_k} -d carrylib-llvm.def -l carrylib-llvm.lib
; imports every export by name under its own name. GetFileSizeEx is missing: a caller links
; it as CarryGetFileSizeEx, so that it never takes the place of kernel32's, and llvm-dlltool
; cannot give a symbol an import name other than its own (it reads \"A == B\" as a weak alias
; of A to B, which would be kernel32's in a 64-bit host). carrylib.lib is this library with
; CarryGetFileSizeEx and CarrySetCurrentDirectory added; GNU dlltool takes carrylib.def.
LIBRARY carrylib.dll
EXPORTS
${llvm_lines}")

find_program(CARRY_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14
             DOC "LLVM's dlltool, for the MSVC-format import library")
find_program(CARRY_LLVM_LIB NAMES llvm-lib llvm-lib-14
             DOC "LLVM's librarian, which joins the MSVC-format import library's parts")
if(NOT CARRY_LLVM_DLLTOOL OR NOT CARRY_LLVM_LIB)
  message(FATAL_ERROR "llvm-dlltool or llvm-lib is missing: scripts/setup.sh installs them (Debian's llvm)")
endif()
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/libcarrylib.dll.a
  COMMAND ${CMAKE_DLLTOOL} -d carrylib.def -l libcarrylib.dll.a
  DEPENDS ${CMAKE_BINARY_DIR}/carrylib.def
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)
# The link names' object, assembled as the project's other sources are (no debug
# information, no build path in it).
set(link_names_source ${PROJECT_SOURCE_DIR}/include/carrylib_link_names.S)
if(CMAKE_ASM_COMPILER_TARGET)
  set(asm_target --target=${CMAKE_ASM_COMPILER_TARGET})  # clang
endif()
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/carrylib_link_names.obj
  COMMAND ${CMAKE_ASM_COMPILER_LAUNCHER} ${CMAKE_ASM_COMPILER} ${asm_target}
          -c ${link_names_source} -o carrylib_link_names.obj
  DEPENDS ${link_names_source}
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/carrylib.lib
  COMMAND ${CARRY_LLVM_DLLTOOL} -m ${llvm_machine} -k -d carrylib-llvm.def -l carrylib-llvm.lib
  COMMAND ${CARRY_LLVM_LIB} /out:carrylib.lib carrylib-llvm.lib carrylib_link_names.obj
  DEPENDS ${CMAKE_BINARY_DIR}/carrylib-llvm.def ${CMAKE_BINARY_DIR}/carrylib_link_names.obj
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)
add_custom_target(carrylib_implib ALL
  DEPENDS ${CMAKE_BINARY_DIR}/libcarrylib.dll.a ${CMAKE_BINARY_DIR}/carrylib.lib)
