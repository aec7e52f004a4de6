// vn818capture-bench: turns a capture into a bench file for the printer simulator.
//   vn818capture-bench <capture.jsonl> [<bench file>]
// Writes the bench to the file, or to standard output. Exit status 0, 1 when the capture
// cannot be read or the bench cannot be written, 2 for a wrong command line.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bench_from_capture.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: vn818capture-bench <capture.jsonl> [<bench file>]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "vn818capture-bench: %s: cannot be read\n", argv[1]);
    return 1;
  }
  std::vector<vn::capture::CaptureRun> runs;
  std::string error;
  if (!vn::capture::ParseCapture(text.str(), argv[1], runs, error)) {
    std::fprintf(stderr, "vn818capture-bench: %s\n", error.c_str());
    return 1;
  }
  std::string bench = vn::capture::BenchFromCapture(runs, argv[1]);
  if (argc == 2) {
    std::cout << bench;
    return std::cout.flush() ? 0 : 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << bench;
  out.close();
  if (!out) {
    std::fprintf(stderr, "vn818capture-bench: %s: cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
