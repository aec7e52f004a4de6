# The export lists of the link libraries the build makes (the simulator and the test fixture),
# made from the one table of the operations, src/link/link_operations.h: a .def file on Windows,
# exports by number as the maker's library has them; a version script elsewhere.
set(VN_LINK_TABLE ${PROJECT_SOURCE_DIR}/src/link/link_operations.h)

# vn_link_exports(<target> <library file name> [OMIT <operation>...] [NONAME])
function(vn_link_exports target library)
  cmake_parse_arguments(PARSE_ARGV 2 arg "NONAME" "" "OMIT")
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(format def-stdcall)
  elseif(WIN32)
    set(format def)
  else()
    set(format version)
  endif()
  if(WIN32)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  else()
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  endif()
  set(script ${PROJECT_SOURCE_DIR}/cmake/gen_link_exports.cmake)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DTABLE=${VN_LINK_TABLE} -DFORMAT=${format} -DLIBRARY=${library}
            -DOUT=${out} "-DOMIT=${arg_OMIT}" -DNONAME=${arg_NONAME} -P ${script}
    DEPENDS ${VN_LINK_TABLE} ${script}
    COMMENT "Generating the export list of ${library}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${out})
  if(WIN32)
    target_sources(${target} PRIVATE ${out})
  else()
    add_custom_target(${target}_exports DEPENDS ${out})
    add_dependencies(${target} ${target}_exports)
    target_link_options(${target} PRIVATE -Wl,--version-script=${out})
  endif()
endfunction()
