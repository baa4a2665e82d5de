// tvstool: the authors' and tests' tool for the engine's file formats.
#include <cstdio>
#include <cstring>

#include "foundation/locks.h"
#include "tools/tvstool/commands.h"

std::vector<ToolCommand>& ToolCommands() {
  static std::vector<ToolCommand> commands;
  return commands;
}

static int Usage() {
  std::fprintf(stderr, "usage: tvstool COMMAND ...\ncommands:\n");
  for (const ToolCommand& c : ToolCommands()) std::fprintf(stderr, "  %s %s\n", c.name, c.usage);
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  // Image loading takes its numbered lock, as in the game.
  if (!InitThreadsAndLocks()) return 1;
  for (const ToolCommand& c : ToolCommands()) {
    if (std::strcmp(c.name, argv[1]) == 0) return c.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "tvstool: unknown command '%s'\n", argv[1]);
  return Usage();
}
