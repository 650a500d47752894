# A Pascal host built with the import unit bindings/pascal/carrylib.pas, once for each
# language mode, by a Free Pascal i386-win32 cross compiler that scripts/pascal.sh builds
# once into the build directory. Each build runs as a test beside the DLL.
# The unit and its host are for the 32-bit DLL only.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  return()
endif()

set(CARRY_PASCAL_MODES fpc objfpc delphi tp)
set(CARRY_FPC_DIR ${CMAKE_BINARY_DIR}/fpc)
set(CARRY_PASCAL_UNIT ${CMAKE_SOURCE_DIR}/bindings/pascal/carrylib.pas)
set(CARRY_PASCAL_HOST ${CMAKE_CURRENT_SOURCE_DIR}/programs/pascal_host.pas)

find_program(CARRY_PPCX64 ppcx64)
find_program(CARRY_FPCMAKE fpcmake)
file(GLOB CARRY_FPC_SOURCES /usr/share/fpcsrc/*/rtl)
if(NOT CARRY_PPCX64 OR NOT CARRY_FPCMAKE OR NOT CARRY_FPC_SOURCES)
  # Nothing to build the host with: the tests are there and fail, saying why.
  foreach(mode IN LISTS CARRY_PASCAL_MODES)
    add_test(NAME pascal_host_${mode}
      COMMAND sh -c "echo 'Free Pascal (ppcx64, fpcmake, fpc-source) is missing: scripts/setup.sh installs it; the Pascal host was not built' >&2; exit 1")
  endforeach()
  return()
endif()

add_custom_command(
  OUTPUT ${CARRY_FPC_DIR}/ready
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/pascal.sh ${CARRY_FPC_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/pascal.sh
  COMMENT "Building the Free Pascal i386-win32 cross compiler"
  VERBATIM)

set(hosts)
foreach(mode IN LISTS CARRY_PASCAL_MODES)
  set(exe ${CMAKE_BINARY_DIR}/bin/pascal_host_${mode}.exe)
  # Units of each mode in a directory of their own: the builds may run side by side.
  set(units ${CMAKE_BINARY_DIR}/pascal/${mode})
  add_custom_command(
    OUTPUT ${exe}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${units}
    COMMAND ${CARRY_FPC_DIR}/bin/ppcross386 -n -Twin32 -Pi386 -M${mode} -Sew -vew -l-
            -Fu${CARRY_FPC_DIR}/units -Fu${CMAKE_SOURCE_DIR}/bindings/pascal
            -FU${units} -o${exe} ${CARRY_PASCAL_HOST}
    DEPENDS ${CARRY_FPC_DIR}/ready ${CARRY_PASCAL_UNIT} ${CARRY_PASCAL_HOST}
    COMMENT "Compiling the Pascal host in mode ${mode}"
    VERBATIM)
  list(APPEND hosts ${exe})
  add_test(NAME pascal_host_${mode} COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${exe})
  set_tests_properties(pascal_host_${mode} PROPERTIES TIMEOUT 60)
endforeach()
add_custom_target(pascal_hosts ALL DEPENDS ${hosts})
