# The release archive of a Windows build, vn818fw-<version>-win32.zip (or -win64.zip), made with
# "cpack -G ZIP" in the build folder (scripts/check makes both). It holds:
#   vn818fw.exe        the tool, with its version resource
#   vn818fw-report.exe the fleet report over the run records of many PCs
#   README.txt         the technician's manual (doc/manual.md)
#   upgrade.ini        the example settings with the wait times a real printer needs, and a
#                      record and summary on every run
#   records\           the folder upgrade.ini keeps its run record in
#   rehearsal\         the tool again, the printer simulator as VN818upgrade.dll, two simulated
#                      printers, example images, short waits and rehearse.cmd
#   capture\           the capture library as VN818upgrade.dll and the steps to use it at a site
# Every text file goes out with Windows line ends: a technician opens them in Notepad, and cmd
# needs them in a batch file. The maker's link library is not ours to ship; the technician puts
# VN818upgrade.dll next to vn818fw.exe in the archive's top folder.
if(NOT WIN32)
  return()
endif()

set(VN_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package-files)
set(VN_RELEASE_SOURCE ${PROJECT_SOURCE_DIR}/examples/release)

# vn_crlf_file(<source> <name in the archive>): the text file with CRLF line ends, installed.
set(vn_crlf_outputs)
function(vn_crlf_file source name)
  set(out ${VN_PACKAGE_FILES}/${name})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${out} -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
    COMMENT "Writing ${name} with Windows line ends")
  get_filename_component(folder ${name} DIRECTORY)
  if(folder STREQUAL "")
    set(folder .)
  endif()
  install(FILES ${out} DESTINATION ${folder})
  set(vn_crlf_outputs ${vn_crlf_outputs} ${out} PARENT_SCOPE)
endfunction()

vn_crlf_file(${PROJECT_SOURCE_DIR}/doc/manual.md README.txt)
vn_crlf_file(${VN_RELEASE_SOURCE}/upgrade.ini upgrade.ini)
vn_crlf_file(${VN_RELEASE_SOURCE}/records/README.txt records/README.txt)
foreach(name rehearse.cmd rehearsal.ini bench.txt README.txt)
  vn_crlf_file(${VN_RELEASE_SOURCE}/rehearsal/${name} rehearsal/${name})
endforeach()

# The tool once more in rehearsal\, next to the simulator: a copy of the one installed in the
# top folder (src/ comes first), byte for byte. Installing the target twice would strip it twice,
# and each strip stamps the time into the file's header.
install(CODE "
  set(top \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${top}/rehearsal\")
  file(COPY_FILE \"\${top}/$<TARGET_FILE_NAME:vn818fw>\"
                 \"\${top}/rehearsal/$<TARGET_FILE_NAME:vn818fw>\" ONLY_IF_DIFFERENT)
")
install(TARGETS VN818upgrade RUNTIME DESTINATION rehearsal)
install(TARGETS vn818fw-report RUNTIME DESTINATION .)

# The rehearsal's example images, written by vn818img. The Windows build's own vn818img cannot
# run on the machine that builds, so a vn818img for that machine is compiled here from the same
# two sources, with its compiler. One line per image: kind, version, size, file.
set(VN_REHEARSAL_IMAGES
  "usb 01.20 49152 usb.bin"
  "main 01.12 16384 main_old.bin"
  "main 01.23 16384 main_new.bin"
  "dsp 02.01 65536 dsp.bin"
  "table 00.12 4096 table.bin")
find_program(VN_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH)
if(NOT VN_HOST_CXX)
  message(FATAL_ERROR "No C++ compiler for this machine (c++, g++ or clang++) to write the "
                      "rehearsal's images with; install one with: apt-get install g++")
endif()
set(host_img ${CMAKE_BINARY_DIR}/host-tools/vn818img)
add_custom_command(
  OUTPUT ${host_img}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host-tools
  COMMAND ${VN_HOST_CXX} -std=c++20 -O1 -o ${host_img} ${PROJECT_SOURCE_DIR}/sim/vn818img.cpp
          ${PROJECT_SOURCE_DIR}/sim/images.cpp
  DEPENDS ${PROJECT_SOURCE_DIR}/sim/vn818img.cpp ${PROJECT_SOURCE_DIR}/sim/images.cpp
          ${PROJECT_SOURCE_DIR}/sim/images.h
  COMMENT "Building vn818img for this machine")
set(image_files)
foreach(line IN LISTS VN_REHEARSAL_IMAGES)
  separate_arguments(args UNIX_COMMAND "${line}")
  list(GET args 3 file)
  list(REMOVE_AT args 3)
  set(out ${VN_PACKAGE_FILES}/rehearsal/images/${file})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${host_img} ${args} ${out}
    DEPENDS ${host_img}
    COMMENT "Writing the rehearsal image ${file}")
  list(APPEND image_files ${out})
endforeach()
install(FILES ${image_files} DESTINATION rehearsal/images)

# The capture library, when this build has it.
if(TARGET vn818capture)
  install(TARGETS vn818capture RUNTIME DESTINATION capture)
  vn_crlf_file(${VN_RELEASE_SOURCE}/capture/README.txt capture/README.txt)
endif()

add_custom_target(vn_package_files ALL DEPENDS ${vn_crlf_outputs} ${image_files})

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(VN_PACKAGE_SYSTEM win32)
else()
  set(VN_PACKAGE_SYSTEM win64)
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME vn818fw)
set(CPACK_PACKAGE_VENDOR "vn818fw")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME vn818fw-${PROJECT_VERSION}-${VN_PACKAGE_SYSTEM})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
