# vn_rapidjson: the header-only JSON reader (Debian's rapidjson-dev) as an interface target. The
# fleet report reads records of a million lines and more with its SAX reader, several times
# faster than a full parse into values.
include(${CMAKE_CURRENT_LIST_DIR}/header_library.cmake)
vn_header_library(vn_rapidjson rapidjson/reader.h rapidjson-dev)
