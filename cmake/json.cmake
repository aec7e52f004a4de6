# vn_json: the header-only JSON library (Debian's nlohmann-json3-dev) as an interface target;
# the run's record and the capture's call files are written and read with it.
include(${CMAKE_CURRENT_LIST_DIR}/header_library.cmake)
vn_header_library(vn_json nlohmann/json.hpp nlohmann-json3-dev)
