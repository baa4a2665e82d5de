/*
 * Collects named entries through chained Add calls, then hands the whole list to the archive
 * writer each time Build runs, so one builder can produce its image repeatedly. The free functions
 * patch built images, write them to disk and make test content.
 */
#include "tests/support/archive_builder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/byte_cursor.h"

ArchiveBuilder& ArchiveBuilder::Add(std::string name, std::string_view content) {
  return Add(std::move(name), Bytes(content));
}

ArchiveBuilder& ArchiveBuilder::Add(std::string name, std::vector<uint8_t> content) {
  entries_.push_back({std::move(name), std::move(content)});
  return *this;
}

std::vector<uint8_t> ArchiveBuilder::Build(ArchiveImageLayout* layout) const {
  std::vector<uint8_t> image;
  EXPECT_EQ(BuildArchiveImage(entries_, options_, &image, layout), 1) << "the archive writer refused";
  return image;
}

bool ArchiveBuilder::WriteTo(const std::filesystem::path& path) const { return WriteBytes(path, Build()); }

void PatchU32(std::vector<uint8_t>* image, size_t offset, uint32_t value) {
  // ASSERT_LE returns from this function alone, so the test goes on with the image unpatched.
  ASSERT_LE(offset + 4, image->size());
  PutU32(image->data() + offset, value);
}

bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<uint8_t> NoiseBytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> out(count);
  // The + 1 gives seed 0 the state 1; from state 0 the shifts below would yield nothing but zeros.
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<uint8_t>(x >> 7);
  }
  return out;
}
