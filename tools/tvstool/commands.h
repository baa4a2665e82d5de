// tvstool's command table. Each command lives in its own file and registers itself with
// TVSTOOL_COMMAND, so adding a command touches no other file.
#pragma once

#include <vector>

struct ToolCommand {
  const char* name;   // first word on the command line
  const char* usage;  // the rest of the usage line
  // argv[0] is the command's name; returns the process exit code (0 success, 1 failure,
  // 2 bad usage).
  int (*run)(int argc, char** argv);
};

std::vector<ToolCommand>& ToolCommands();

struct ToolCommandRegistrar {
  explicit ToolCommandRegistrar(const ToolCommand& c) { ToolCommands().push_back(c); }
};

#define TVSTOOL_COMMAND(id, name, usage, fn) static ToolCommandRegistrar id##_registrar({name, usage, fn})
