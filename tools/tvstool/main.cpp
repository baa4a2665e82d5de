// tvstool: the authors' and tests' tool for the engine's file formats.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  (void)argv;
  if (argc < 2) {
    std::fprintf(stderr, "usage: tvstool COMMAND ...\n");
    return 2;
  }
  std::fprintf(stderr, "tvstool: unknown command\n");
  return 2;
}
