# vn_json: the header-only JSON library (Debian's nlohmann-json3-dev) as an interface target.
# The Windows builds cannot put the host's /usr/include on their include path, so they get a
# copy of the library's own folder in the build tree.
if(TARGET vn_json)
  return()
endif()
find_path(VN_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          NO_DEFAULT_PATH)
if(NOT VN_JSON_INCLUDE_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found; install it with: "
                      "apt-get install nlohmann-json3-dev")
endif()
add_library(vn_json INTERFACE)
if(CMAKE_CROSSCOMPILING)
  set(copy ${CMAKE_BINARY_DIR}/json-include)
  file(COPY ${VN_JSON_INCLUDE_DIR}/nlohmann DESTINATION ${copy})
  target_include_directories(vn_json SYSTEM INTERFACE ${copy})
endif()
# Natively it is on the compiler's own search path already; naming /usr/include again would
# break the standard library's #include_next.
