// Runs the built tvstool from a test: no shell in between, the test's working directory,
// stdout captured. The build folder comes from TVS_BINARY_DIR, which the build defines for
// every test program (this header is compiled there, the support library is not).
#pragma once

#include <string>
#include <vector>

struct ToolRun {
  int exitCode = -1;  // -1 when the program could not be started or did not exit normally
  std::string out;    // everything it wrote to stdout
};

// The path of tvstool in the build folder ("" when TVS_BINARY_DIR is not defined).
inline std::string TvstoolPath() {
#ifdef TVS_BINARY_DIR
  return TVS_BINARY_DIR "/tvstool";
#else
  return {};
#endif
}
ToolRun RunTvstool(const std::vector<std::string>& args, const std::string& program = TvstoolPath());
