# Cross build for 32-bit Windows with clang and lld (cmake/clang-mingw.cmake); programs run
# under Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CARRY_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw.cmake)
set(CARRY_WINE_LOADER wine)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
