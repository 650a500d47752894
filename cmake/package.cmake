# The release tree that `cmake --install BUILD --prefix DIR` writes, in the GNU layout
# (GNUInstallDirs), so that it joins other packages in a shared prefix (/mingw32), and the
# zips made of it:
#   bin/      carrylib.dll and carry.exe; their debug information beside them: with clang
#             NAME.pdb, which each binary's debug directory names; with gcc NAME.debug,
#             found through the binary's debug link (the binaries stripped). In the -debug zip.
#   lib/      the import libraries (GNU and MSVC format), the .def files (for GNU dlltool and
#             llvm-dlltool), the CMake package (lib/cmake/carrylib) and the pkg-config file
#             (lib/pkgconfig/carrylib.pc)
#   include/  carrylib.h
#   share/carrylib/pascal/  the Pascal import unit, when the source tree has it
#   share/doc/carrylib/     README.md (docs/package-readme.md), messages.md, interface.md
#             (the interface for a host developer), carry.md (carry.exe for an operator),
#             LICENSE, CHANGELOG.md, THIRD-PARTY-NOTICES.txt (docs/third-party-notices.txt:
#             the licences of the statically linked run-times)
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)
set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/carrylib)

install(PROGRAMS $<TARGET_FILE:carrylib> DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET carry)
  install(PROGRAMS $<TARGET_FILE:carry> DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(released carrylib.dll carry.exe)
else()
  set(released carrylib.dll)
endif()
foreach(name ${released})
  if(CARRY_COMPILER STREQUAL "clang")
    # The PDB as lld wrote it; the binary without the DWARF sections that the mingw-w64
    # and GCC run-times' objects bring (its debug directory stays).
    get_filename_component(base ${name} NAME_WE)
    install(FILES ${CMAKE_BINARY_DIR}/bin/${base}.pdb DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(CODE "
    set(binary \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-debug \"\${binary}\"
                    COMMAND_ERROR_IS_FATAL ANY)")
    continue()
  endif()
  install(CODE "
    set(binary \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\")
    message(STATUS \"Stripping: \${binary}, debug information in ${name}.debug\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"\${binary}\" \"\${binary}.debug\"
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-all
                            \"--add-gnu-debuglink=\${binary}.debug\" \"\${binary}\"
                    COMMAND_ERROR_IS_FATAL ANY)")
endforeach()

install(FILES ${CMAKE_BINARY_DIR}/libcarrylib.dll.a ${CMAKE_BINARY_DIR}/carrylib.lib
              ${CMAKE_BINARY_DIR}/carrylib.def ${CMAKE_BINARY_DIR}/carrylib-llvm.def
        DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/carrylib.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# Looked for again at every build, so that the unit joins the package once it is there.
file(GLOB pascal_unit CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bindings/pascal/carrylib.pas)
if(pascal_unit)
  install(FILES ${pascal_unit} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/carrylib/pascal)
endif()
# The README's word on the -debug zip, for this build's kind of debug information.
if(CARRY_COMPILER STREQUAL "clang")
  string(CONCAT CARRY_DEBUG_NOTE
    "`bin/carrylib.pdb` and `bin/carry.pdb` lie beside the\n"
    "binaries, each of which names its PDB (by file name, with its GUID and age) in its debug\n"
    "directory: WinDbg, Visual Studio and a crash dump's reader find them there or on their\n"
    "symbol path, with the source file and line of every function.")
else()
  set(CARRY_DEBUG_NOTE "GDB finds `bin/*.debug` through the binaries' debug links.")
endif()
configure_file(${PROJECT_SOURCE_DIR}/docs/package-readme.md ${CMAKE_BINARY_DIR}/package-readme.md
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package-readme.md DESTINATION ${doc_dir} RENAME README.md)

# The licences of the run-times linked into the binaries, with the versions of the gcc
# whose run-time this build links (clang links the same) and of the mingw-w64 run-time.
if(CARRY_COMPILER STREQUAL "clang")
  set(run_time_gcc ${CARRY_TRIPLE}-gcc-posix)
else()
  set(run_time_gcc ${CMAKE_CXX_COMPILER})
endif()
execute_process(COMMAND ${run_time_gcc} -dumpfullversion
                OUTPUT_VARIABLE GCC_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "-.*" "" GCC_VERSION "${GCC_VERSION}")  # "12-posix": the thread model
find_file(CARRY_MINGW_VERSION_HEADER _mingw_mac.h)
file(STRINGS ${CARRY_MINGW_VERSION_HEADER} mingw_version
     REGEX "^#define __MINGW64_VERSION_(MAJOR|MINOR|BUGFIX) [0-9]+")
string(REGEX REPLACE "#define __MINGW64_VERSION_[A-Z]+ " "" mingw_version "${mingw_version}")
list(JOIN mingw_version "." MINGW_VERSION)
configure_file(${PROJECT_SOURCE_DIR}/docs/third-party-notices.txt
               ${CMAKE_BINARY_DIR}/third-party-notices.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/third-party-notices.txt DESTINATION ${doc_dir}
        RENAME THIRD-PARTY-NOTICES.txt)

# pkg-config: `pkg-config --cflags --libs carrylib` with PKG_CONFIG_PATH naming
# lib/pkgconfig of the unpacked folder. The prefix is found from the file's own place.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/carrylib.pc CONTENT
"prefix=\${pcfiledir}/../..
includedir=\${prefix}/include
libdir=\${prefix}/lib
bindir=\${prefix}/bin

Name: carrylib
Description: Drains an incoming directory into destination directories (@CARRY_BITS@-bit DLL; bin/carrylib.dll goes beside the program)
Version: @PROJECT_VERSION@
Cflags: -I\${includedir}
Libs: -L\${libdir} -lcarrylib
" @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/carrylib.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/docs/messages.md ${PROJECT_SOURCE_DIR}/docs/interface.md
        DESTINATION ${doc_dir})
if(TARGET carry)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/carry.md DESTINATION ${doc_dir})
endif()

# Same major version, same bitness (the version file compares the pointer size).
write_basic_package_version_file(${CMAKE_BINARY_DIR}/carrylibConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/carrylibConfig.cmake
              ${CMAKE_BINARY_DIR}/carrylibConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/carrylib)

# `cmake --build BUILD --target package_zip`: the release tree, zipped as
# carrylib-<version>-win32.zip and carrylib-<version>-win32-debug.zip (-win64 for the
# 64-bit build) into CARRY_DIST_DIR (cmake/make_zips.cmake).
set(CARRY_DIST_DIR ${CMAKE_BINARY_DIR}/dist CACHE PATH "Where the release zips are written")
set(CARRY_PACKAGE_NAME carrylib-${PROJECT_VERSION}-win${CARRY_BITS})
set(CARRY_PACKAGE_ZIP ${CARRY_DIST_DIR}/${CARRY_PACKAGE_NAME}.zip)
set(CARRY_PACKAGE_DEBUG_ZIP ${CARRY_DIST_DIR}/${CARRY_PACKAGE_NAME}-debug.zip)
set(stage ${CMAKE_BINARY_DIR}/package)
add_custom_target(package_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --prefix ${stage}/${CARRY_PACKAGE_NAME}
  COMMAND ${CMAKE_COMMAND} -DSTAGE=${stage} -DNAME=${CARRY_PACKAGE_NAME} -DDIST=${CARRY_DIST_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/make_zips.cmake
  COMMENT "Packaging ${CARRY_PACKAGE_ZIP} and its -debug zip"
  VERBATIM)
add_dependencies(package_zip carrylib carrylib_implib)
if(TARGET carry)
  add_dependencies(package_zip carry)
endif()
