// File helpers shared by tvstool's archive commands (pack, list, extract).
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>* out);
// Writes a whole file, replacing it; false on any error.
bool WriteWholeFile(const std::filesystem::path& path, const uint8_t* data, size_t size);
