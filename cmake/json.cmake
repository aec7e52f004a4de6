# nlohmann/json, header-only, from the distribution (nlohmann-json3-dev), as the target vn_json.
# Natively through its CMake package. The Windows builds cannot put the host's /usr/include on
# their include path (its C library headers would shadow MinGW's), so they see the one folder
# through a link inside the build tree.
add_library(vn_json INTERFACE)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3.10 REQUIRED)
  target_link_libraries(vn_json INTERFACE nlohmann_json::nlohmann_json)
else()
  find_path(VN_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include /usr/local/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT VN_JSON_INCLUDE_DIR)
    message(FATAL_ERROR "nlohmann/json.hpp not found; install it with: "
                        "apt-get install nlohmann-json3-dev")
  endif()
  set(vn_json_dir ${CMAKE_BINARY_DIR}/json-include)
  file(MAKE_DIRECTORY ${vn_json_dir})
  file(CREATE_LINK ${VN_JSON_INCLUDE_DIR}/nlohmann ${vn_json_dir}/nlohmann SYMBOLIC)
  target_include_directories(vn_json SYSTEM INTERFACE ${vn_json_dir})
endif()
