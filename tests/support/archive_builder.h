// ArchiveBuilder: TVA archives for tests, built with the project's own archive writer. A test
// adds entries, picks the flags, and either takes the bytes (to patch a field and show a
// fault) or writes the archive into a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/archive_writer.h"

class ArchiveBuilder {
 public:
  ArchiveBuilder& Add(std::string name, std::string_view content);
  ArchiveBuilder& Add(std::string name, std::vector<uint8_t> content);
  ArchiveBuilder& Stored() { options_.compressed = false; return *this; }
  ArchiveBuilder& Plain() { options_.scrambled = false; return *this; }
  ArchiveBuilder& Flags(bool compressed, bool scrambled) {
    options_.compressed = compressed;
    options_.scrambled = scrambled;
    return *this;
  }
  ArchiveBuilder& Keys(uint32_t keyWord1, uint32_t keyWord2) {
    options_.keyWord1 = keyWord1;
    options_.keyWord2 = keyWord2;
    return *this;
  }

  // The archive's bytes; fails the calling test when the writer refuses.
  std::vector<uint8_t> Build(ArchiveImageLayout* layout = nullptr) const;
  // Writes Build() to path; true on success.
  bool WriteTo(const std::filesystem::path& path) const;

  const std::vector<ArchiveWriterEntry>& entries() const { return entries_; }

 private:
  std::vector<ArchiveWriterEntry> entries_;
  ArchiveWriteOptions options_{true, true, 0x1234ABCDu, 0x9876FEDCu};
};

// Little helpers for patching built images.
void PatchU32(std::vector<uint8_t>* image, size_t offset, uint32_t value);
bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> Bytes(std::string_view text);
// Deterministic incompressible-looking bytes.
std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed);
