# The part that both clang toolchain files share: clang and lld for the mingw-w64 target
# CARRY_TRIPLE, on the headers and run-time libraries of the mingw-w64 gcc cross
# toolchain (posix thread model). The C++ library is that gcc's libstdc++, whose headers
# clang's driver does not find in Debian's layout: they are named here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_ASM_COMPILER clang)
foreach(language C CXX ASM)
  set(CMAKE_${language}_COMPILER_TARGET ${CARRY_TRIPLE})
endforeach()
set(CMAKE_RC_COMPILER ${CARRY_TRIPLE}-windres)
# GNU dlltool for the GNU import library (its .def has "A == B" lines, which llvm-dlltool
# reads otherwise).
set(CMAKE_DLLTOOL ${CARRY_TRIPLE}-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${CARRY_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The gcc's own library folder (libgcc, libstdc++) and its C++ headers.
execute_process(COMMAND ${CARRY_TRIPLE}-gcc-posix -print-libgcc-file-name
                OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CARRY_TRIPLE}-gcc-posix is missing: scripts/setup.sh installs it")
endif()
get_filename_component(CARRY_GCC_LIBDIR ${libgcc} DIRECTORY)
set(cxx_headers ${CARRY_GCC_LIBDIR}/include/c++)
set(CMAKE_CXX_FLAGS_INIT
    "-isystem ${cxx_headers} -isystem ${cxx_headers}/${CARRY_TRIPLE} -isystem ${cxx_headers}/backward")
# lld in its mingw mode; the thread library that gcc's posix driver links by itself; and
# gcc's own crtbegin.o and crtend.o (-B), which register the unwind tables with libgcc's
# unwinder: with the mingw-w64 ones that clang takes otherwise, a 32-bit program ends in
# std::terminate at the first exception it throws.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT
      "-fuse-ld=lld -B${CARRY_GCC_LIBDIR} -L${CARRY_GCC_LIBDIR} -lpthread")
endforeach()
