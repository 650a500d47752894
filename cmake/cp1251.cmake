# carry_cp1251_sources(OUT SOURCE...): OUT is the list of the Windows-1251 forms of the
# UTF-8 sources SOURCE... (relative to the current source folder), which the build
# writes into cp1251/ of the current build folder (cmake/cp1251_source.cmake) and which a
# target compiles in their place. Both compilers store those bytes as they are: gcc's
# -fexec-charset has no counterpart in clang.
function(carry_cp1251_sources out)
  set(generated)
  foreach(source ${ARGN})
    get_filename_component(input ${source} ABSOLUTE)
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${input})
    set(output ${CMAKE_CURRENT_BINARY_DIR}/cp1251/${name})
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DNAME=carrylib/${name} -DOUTPUT=${output}
              -P ${PROJECT_SOURCE_DIR}/cmake/cp1251_source.cmake
      DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/cp1251_source.cmake
      COMMENT "Writing the Windows-1251 form of ${name}"
      VERBATIM)
    # gcc takes a class of an anonymous namespace in a file that #line renames for one of
    # a header, and warns of it in a base or member.
    set_source_files_properties(${output} PROPERTIES
      COMPILE_OPTIONS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    list(APPEND generated ${output})
  endforeach()
  set(${out} ${generated} PARENT_SCOPE)
endfunction()
