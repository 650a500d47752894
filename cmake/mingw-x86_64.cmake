# Cross build for 64-bit Windows with mingw-w64 (posix thread model); programs run under
# 64-bit Wine's own loader.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_ASM_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Debian's `wine` is the 32-bit loader: it hands a 64-bit program to start.exe in a second
# process. The 64-bit loader runs it in the process that was started, so that a signal,
# the exit code and the output are the program's own. Programs are started through
# wine-launch.sh, which starts again a program that the loader ended before it ran.
find_program(CARRY_WINE64 wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH REQUIRED)
set(CARRY_WINE_LOADER ${CARRY_WINE64})
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-launch.sh
    ${CARRY_WINE64})
