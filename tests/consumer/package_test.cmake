# The release package as a host developer meets it: checks the zips against SHA256SUMS,
# unpacks the zip and its -debug zip, checks what each holds (the GNU layout) and that the
# binaries carry no debug information of their own (a gcc build's in NAME.debug, found
# through a debug link; a clang build's PDBs are checked by pdb_test.cmake), checks
# pkg-config's flags where a user puts the package, then builds the consumer project
# against it with find_package and runs it under Wine.
#   cmake -DZIP=... -DDEBUG_ZIP=... -DPACKAGE_NAME=... -DSOURCE_DIR=... -DWORK=...
#         -DTOOLCHAIN=... -DOBJDUMP=... -DOBJCOPY=... -DCOMPILER=gcc|clang -DPKG_CONFIG=...
#         -DCC=... -DEMULATOR=A|B... -P package_test.cmake
set(REQUIRED ZIP DEBUG_ZIP PACKAGE_NAME SOURCE_DIR WORK TOOLCHAIN OBJDUMP OBJCOPY COMPILER
             PKG_CONFIG CC EMULATOR)
include(${CMAKE_CURRENT_LIST_DIR}/zip_test_start.cmake)
file(MAKE_DIRECTORY ${WORK}/unpacked ${WORK}/debug ${WORK}/incoming ${WORK}/dest)

# SHA256SUMS beside the zips names both of this build's zips and matches them.
get_filename_component(dist ${ZIP} DIRECTORY)
file(STRINGS ${dist}/SHA256SUMS sums)
foreach(zip ${ZIP} ${DEBUG_ZIP})
  get_filename_component(zip_name ${zip} NAME)
  file(SHA256 ${zip} digest)
  list(FIND sums "${digest}  ${zip_name}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "SHA256SUMS has no line '${digest}  ${zip_name}':\n${sums}")
  endif()
endforeach()

# Exactly these files in each zip, under one folder named like the package: the GNU layout,
# nothing at the top beside bin/, include/, lib/ and share/.
set(expected
  bin/carry.exe bin/carrylib.dll include/carrylib.h lib/carrylib-llvm.def lib/carrylib.def
  lib/carrylib.lib lib/pkgconfig/carrylib.pc lib/cmake/carrylib/carrylibConfig.cmake
  lib/cmake/carrylib/carrylibConfigVersion.cmake lib/libcarrylib.dll.a)
foreach(document CHANGELOG.md LICENSE README.md THIRD-PARTY-NOTICES.txt carry.md interface.md
                 messages.md)
  list(APPEND expected share/doc/carrylib/${document})
endforeach()
if(EXISTS ${SOURCE_DIR}/bindings/pascal/carrylib.pas)
  list(APPEND expected share/carrylib/pascal/carrylib.pas)
endif()
if(COMPILER STREQUAL "clang")
  set(expected_debug bin/carry.pdb bin/carrylib.pdb)
else()
  set(expected_debug bin/carry.exe.debug bin/carrylib.dll.debug)
endif()
foreach(kind "" _debug)
  if(kind STREQUAL "")
    set(zip ${ZIP})
    set(into ${WORK}/unpacked)
  else()
    set(zip ${DEBUG_ZIP})
    set(into ${WORK}/debug)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${into}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${zip} does not unpack")
  endif()
  list(SORT expected${kind})
  file(GLOB_RECURSE found RELATIVE ${into} ${into}/*)
  list(TRANSFORM found REPLACE "^${PACKAGE_NAME}/" "")
  list(SORT found)
  if(NOT found STREQUAL expected${kind})
    message(FATAL_ERROR "${zip} holds\n  ${found}\ninstead of\n  ${expected${kind}}")
  endif()
endforeach()
# Every link of the package's documents to another file names a file of the package.
file(GLOB_RECURSE documents ${WORK}/unpacked/*.md)
foreach(document ${documents})
  file(READ ${document} text)
  get_filename_component(folder ${document} DIRECTORY)
  # A bracket in a list element keeps CMake from splitting the list at it: they go first.
  string(REPLACE "[" "{" text "${text}")
  string(REPLACE "]" "}" text "${text}")
  string(REGEX MATCHALL "}\\([^)#:;]+[)#]" links "${text}")
  foreach(link ${links})
    string(REGEX REPLACE "^}\\(([^)#]+).$" "\\1" target "${link}")
    if(NOT EXISTS ${folder}/${target})
      message(FATAL_ERROR "${document} links to ${target}, which the package does not hold")
    endif()
  endforeach()
endforeach()

# The debug zip unpacks over the package: its files go beside the binaries.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${DEBUG_ZIP} WORKING_DIRECTORY ${WORK}/unpacked)
set(root ${WORK}/unpacked/${PACKAGE_NAME})

# Stripped binaries that name their debug file; the debug files hold the information of
# the project's own code (a source file of each names it), not only the runtime's.
set(own_source_carrylib.dll copy_loop.cpp)
set(own_source_carry.exe options.cpp)
foreach(name carrylib.dll carry.exe)
  if(COMPILER STREQUAL "clang")
    run(${OBJDUMP} -h ${root}/bin/${name})
    if(output MATCHES "\\.debug_")
      message(FATAL_ERROR "${name} keeps DWARF sections:\n${output}")
    endif()
    continue()
  endif()
  run(${OBJDUMP} -h ${root}/bin/${name})
  if(output MATCHES "\\.debug_" OR NOT output MATCHES "\\.gnu_debuglink")
    message(FATAL_ERROR "${name} is not stripped with a debug link:\n${output}")
  endif()
  run(${OBJCOPY} --dump-section .gnu_debuglink=${WORK}/${name}.link ${root}/bin/${name}
      ${WORK}/${name}.scratch)
  file(STRINGS ${WORK}/${name}.link link LIMIT_COUNT 1)
  if(NOT link STREQUAL "${name}.debug")
    message(FATAL_ERROR "${name} links to '${link}' instead of ${name}.debug")
  endif()
  run(${OBJDUMP} -h ${root}/bin/${name}.debug)
  if(NOT output MATCHES "\\.debug_info" OR NOT output MATCHES "\\.debug_line")
    message(FATAL_ERROR "${name}.debug holds no debug information:\n${output}")
  endif()
  file(STRINGS ${root}/bin/${name}.debug source REGEX "${own_source_${name}}" LIMIT_COUNT 1)
  if(NOT source)
    message(FATAL_ERROR "${name}.debug has no line information of ${own_source_${name}}")
  endif()
endforeach()

# Both binaries state Windows 7 (6.1) in their headers, the oldest Windows whose kernel32
# has every function they import; their image version is the package's; and the flags a
# binary scanner checks: ASLR (DYNAMIC_BASE, 0x40), DEP (NX_COMPAT, 0x100) and, 64-bit,
# HIGH_ENTROPY_VA (0x20).
if(PACKAGE_NAME MATCHES "-win64$")
  set(hardening 0x40 0x100 0x20)
else()
  set(hardening 0x40 0x100)
endif()
string(REGEX MATCH "^carrylib-([0-9]+)\\.([0-9]+)\\." version "${PACKAGE_NAME}")
set(image_major ${CMAKE_MATCH_1})
set(image_minor ${CMAKE_MATCH_2})
foreach(name carrylib.dll carry.exe)
  run(${OBJDUMP} -p ${root}/bin/${name})
  set(wanted MajorOSystemVersion=6 MinorOSystemVersion=1 MajorSubsystemVersion=6
             MinorSubsystemVersion=1)
  list(APPEND wanted MajorImageVersion=${image_major} MinorImageVersion=${image_minor})
  foreach(pair IN LISTS wanted)
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 field)
    list(GET pair 1 value)
    if(NOT output MATCHES "\n${field}[ \t]+${value}\n")
      string(REGEX MATCH "\n${field}[^\n]*" found "${output}")
      message(FATAL_ERROR "${name}: ${field} should be ${value}:${found}")
    endif()
  endforeach()
  if(NOT output MATCHES "\nDllCharacteristics[ \t]+([0-9A-Fa-f]+)\n")
    message(FATAL_ERROR "${name}: no DllCharacteristics in\n${output}")
  endif()
  set(characteristics 0x${CMAKE_MATCH_1})
  foreach(flag ${hardening})
    math(EXPR set "${characteristics} & ${flag}")
    if(set EQUAL 0)
      message(FATAL_ERROR "${name}: DllCharacteristics ${characteristics} lacks ${flag}")
    endif()
  endforeach()
endforeach()

# A host project that finds the package and links the imported target.
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer -B ${WORK}/build
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${root} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK}/build)

# Moves incoming/a.dat into dest/ through the packaged DLL.
set(content "a file that travels through the package")
file(WRITE ${WORK}/incoming/a.dat "${content}")
string(REPLACE "/" "\\" incoming "Z:${WORK}/incoming")
string(REPLACE "/" "\\" dest "Z:${WORK}/dest")
execute_process(COMMAND ${EMULATOR} ${WORK}/build/consumer.exe ${incoming} ${dest} A.DAT
                        ${content}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the consumer answered ${status} (its first wrong check):\n${out}")
endif()
file(GLOB left LIST_DIRECTORIES false ${WORK}/incoming/*)
file(GLOB arrived LIST_DIRECTORIES false RELATIVE ${WORK}/dest ${WORK}/dest/*)
# The library's temporary folders hold nothing once the copy is in place and the source
# gone: the destination's, and the incoming directory's, where the source was renamed.
file(GLOB temporary ${WORK}/dest/.carrylib-tmp/* ${WORK}/incoming/.carrylib-tmp/*)
if(left OR temporary OR NOT arrived STREQUAL "A.DAT")
  message(FATAL_ERROR "after the move: incoming holds '${left}', dest holds '${arrived}'")
endif()
file(READ ${WORK}/dest/A.DAT copied)
if(NOT copied STREQUAL content)
  message(FATAL_ERROR "the copy reads '${copied}'")
endif()

# pkg-config where users put the package: unpacked into a folder whose absolute path has a
# space (pkg-config escapes it: the flags are for a Makefile, `eval` or CMake, which undo
# the escape), and at the prefix /mingw of a sysroot named by PKG_CONFIG_SYSROOT_DIR, as a
# distribution lays it out. The flags name the unpacked include/ and lib/, and a program
# built with them links.
file(WRITE ${WORK}/pkg_host.c
  "#include <carrylib.h>\nint main(void) { return (int)GetFilesCount(1); }\n")
set(spaced "${WORK}/a folder")
set(sysroot ${WORK}/sysroot)
file(MAKE_DIRECTORY ${spaced} ${sysroot})
run(${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${spaced})
run(${CMAKE_COMMAND} -E tar xf ${ZIP} WORKING_DIRECTORY ${sysroot})
file(RENAME ${sysroot}/${PACKAGE_NAME} ${sysroot}/mingw)
foreach(case spaced sysroot)
  if(case STREQUAL "spaced")
    set(prefix "${spaced}/${PACKAGE_NAME}")
    set(environment PKG_CONFIG_PATH=${prefix}/lib/pkgconfig)
  else()
    set(prefix ${sysroot}/mingw)
    set(environment PKG_CONFIG_LIBDIR=${prefix}/lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=${sysroot})
  endif()
  run(${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH --unset=PKG_CONFIG_SYSROOT_DIR
      ${environment} ${PKG_CONFIG} --cflags --libs carrylib)
  string(STRIP "${output}" flags_text)
  separate_arguments(flags UNIX_COMMAND "${flags_text}")
  set(folders "")
  foreach(flag IN LISTS flags)
    if(flag MATCHES "^-[IL](.*)$")
      get_filename_component(folder "${CMAKE_MATCH_1}" REALPATH)
      list(APPEND folders "${folder}")
    endif()
  endforeach()
  if(NOT folders STREQUAL "${prefix}/include;${prefix}/lib")
    message(FATAL_ERROR "pkg-config (${case}) gives '${flags_text}', not ${prefix}/include and lib")
  endif()
  run(${CC} ${WORK}/pkg_host.c ${flags} -o ${WORK}/pkg_host_${case}.exe)
endforeach()
