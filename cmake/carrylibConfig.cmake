# carrylib's CMake package. find_package(carrylib) defines the imported target
# carrylib::carrylib: the DLL, its import library (carrylib.lib for MSVC and compilers
# that follow it, libcarrylib.dll.a otherwise) and the directory of carrylib.h.
# carrylib_DEF_FILE names the .def for GNU dlltool, carrylib_LLVM_DEF_FILE the one for
# llvm-dlltool, for toolchains that make their own import library.
# The version file accepts a request only from a build of the package's own bitness.
get_filename_component(_carrylib_root "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
  set(_carrylib_implib "${_carrylib_root}/lib/carrylib.lib")
else()
  set(_carrylib_implib "${_carrylib_root}/lib/libcarrylib.dll.a")
endif()
if(NOT TARGET carrylib::carrylib)
  add_library(carrylib::carrylib SHARED IMPORTED)
  set_target_properties(carrylib::carrylib PROPERTIES
    IMPORTED_LOCATION "${_carrylib_root}/bin/carrylib.dll"
    IMPORTED_IMPLIB "${_carrylib_implib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_carrylib_root}/include")
endif()
set(carrylib_DEF_FILE "${_carrylib_root}/lib/carrylib.def")
set(carrylib_LLVM_DEF_FILE "${_carrylib_root}/lib/carrylib-llvm.def")
unset(_carrylib_root)
unset(_carrylib_implib)
