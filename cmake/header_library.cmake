# vn_header_library(<target> <header> <package>): a header-only library from Debian's package
# <package>, found by its <header>, as the interface target <target>. The Windows builds cannot
# put the host's /usr/include on their include path, so they get a copy of the library's own
# folder (the first part of <header>) in the build tree. Natively it is on the compiler's own
# search path already; naming /usr/include again would break the standard library's
# #include_next.
include_guard(GLOBAL)

function(vn_header_library target header package)
  if(TARGET ${target})
    return()
  endif()
  string(TOUPPER ${target}_INCLUDE_DIR found)
  find_path(${found} ${header} PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  if(NOT ${found})
    message(FATAL_ERROR "${header} not found; install it with: apt-get install ${package}")
  endif()
  add_library(${target} INTERFACE)
  if(CMAKE_CROSSCOMPILING)
    string(REGEX REPLACE "^vn_" "" name ${target})
    set(copy ${CMAKE_BINARY_DIR}/${name}-include)
    get_filename_component(folder ${header} DIRECTORY)
    file(COPY ${${found}}/${folder} DESTINATION ${copy})
    target_include_directories(${target} SYSTEM INTERFACE ${copy})
  endif()
endfunction()
