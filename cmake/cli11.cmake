# vn_cli11: the command-line parser (Debian's libcli11-dev), header-only, as an interface target;
# the tool and the fleet report read their command lines with it.
include(${CMAKE_CURRENT_LIST_DIR}/header_library.cmake)
vn_header_library(vn_cli11 CLI/CLI.hpp libcli11-dev)
