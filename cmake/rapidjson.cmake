# vn_rapidjson: the header-only JSON reader (Debian's rapidjson-dev) as an interface target. The
# fleet report reads records of a million lines and more with its SAX reader, several times
# faster than a full parse into values. As with vn_json, the Windows builds get a copy of the
# library's own folder in the build tree instead of the host's /usr/include.
if(TARGET vn_rapidjson)
  return()
endif()
find_path(VN_RAPIDJSON_INCLUDE_DIR rapidjson/reader.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH)
if(NOT VN_RAPIDJSON_INCLUDE_DIR)
  message(FATAL_ERROR "rapidjson/reader.h not found; install it with: "
                      "apt-get install rapidjson-dev")
endif()
add_library(vn_rapidjson INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(copy ${CMAKE_BINARY_DIR}/rapidjson-include)
  file(COPY ${VN_RAPIDJSON_INCLUDE_DIR}/rapidjson DESTINATION ${copy})
  target_include_directories(vn_rapidjson SYSTEM INTERFACE ${copy})
endif()
