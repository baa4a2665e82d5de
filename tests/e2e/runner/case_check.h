// Comparing what a played case left with what it must leave: frames as PNG files, with a
// tolerance per colour channel, and value files as the lines "tvstool values" prints.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// "" when the frames have the same size and no colour channel of any pixel differs by more
// than tolerance; otherwise what differs first (row by row), with the count of differing
// pixels, or which file cannot be read.
std::string CompareFrames(const std::filesystem::path& expected, const std::filesystem::path& actual, int tolerance);

// "" when both texts hold the same variables (by name, each with its kind, text and tag, and a
// number equal up to a rounding in the last digits); otherwise the first difference in the
// expected text's order, then the first variable that only the actual one has. The engine's
// own variables (#SYSTEM_..., $SYSTEM_...) are compared only where the expected text has them:
// many hold the machine, the date or the save folder.
std::string CompareValueTexts(const std::string& expected, const std::string& actual);
// The text without the engine's own variables: what a case expects unless it asks for more.
std::string WithoutSystemVariables(const std::string& text);

// The value files ("val.tvf": the common one and each slot's) of the save folder as "tvstool
// values" prints them, each under its path inside the save folder with ".txt" for ".tvf". The
// save folder is the first folder found below the roots, in their order, that holds
// "common/val.tvf"; nothing without one. A file that tvstool cannot read is left out, so the
// case misses it.
struct ValueDump {
  std::string name;  // "common/val.txt"
  std::string text;
};
std::vector<ValueDump> DumpValueFiles(const std::vector<std::filesystem::path>& roots);
