# The import libraries of the DLL, made from include/carrylib.def:
#   carrylib.def        the .def of this build (the 64-bit one without the @N decorations),
#                       which `dlltool -d carrylib.def -l libcarrylib.a` turns into a
#                       working import library as it is
#   libcarrylib.dll.a   the GNU import library (mingw-w64's dlltool)
#   carrylib.lib        the MSVC-format import library (LLVM's llvm-dlltool), for MSVC,
#                       clang-cl and lld-link
# Each is made in the build directory under a relative name, so that no build path goes
# into the archives' member names.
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

# llvm-dlltool (LLVM 14) reads "A == B" as an alias, not as an import name, so its .def
# says it the MSVC way: each export by its own name (-k takes the @N off the import name
# of the 32-bit symbols), and the two link names of their own by the ordinal of their
# export (frame/exports.S: GetFileSizeEx is entry 9 and 10, SetCurrentDirectory 16).
string(REGEX REPLACE "\n( +)([A-Za-z0-9@]+) == [A-Za-z0-9]+" "\n\\1\\2"
       msvc_def "${def_text}")
string(REGEX REPLACE "\n( +CarryGetFileSizeEx[@0-9]*)" "\n\\1 @9 NONAME" msvc_def "${msvc_def}")
string(REGEX REPLACE "\n( +CarrySetCurrentDirectory[@0-9]*)" "\n\\1 @16 NONAME"
       msvc_def "${msvc_def}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/carrylib-msvc.def CONTENT "${msvc_def}")

find_program(CARRY_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14
             DOC "LLVM's dlltool, for the MSVC-format import library")
if(NOT CARRY_LLVM_DLLTOOL)
  message(FATAL_ERROR "llvm-dlltool is missing: scripts/setup.sh installs it (Debian's llvm)")
endif()
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/libcarrylib.dll.a
  COMMAND ${CMAKE_DLLTOOL} -d carrylib.def -l libcarrylib.dll.a
  DEPENDS ${CMAKE_BINARY_DIR}/carrylib.def
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/carrylib.lib
  COMMAND ${CARRY_LLVM_DLLTOOL} -m ${llvm_machine} -k -d carrylib-msvc.def -l carrylib.lib
  DEPENDS ${CMAKE_BINARY_DIR}/carrylib-msvc.def
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  VERBATIM)
add_custom_target(carrylib_implib ALL
  DEPENDS ${CMAKE_BINARY_DIR}/libcarrylib.dll.a ${CMAKE_BINARY_DIR}/carrylib.lib)
