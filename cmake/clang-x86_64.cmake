# Cross build for 64-bit Windows with clang and lld (cmake/clang-mingw.cmake); programs run
# under 64-bit Wine's own loader, as in cmake/mingw-x86_64.cmake.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CARRY_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw.cmake)
find_program(CARRY_WINE64 wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH REQUIRED)
set(CARRY_WINE_LOADER ${CARRY_WINE64})
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-launch.sh
    ${CARRY_WINE64})
