// tvstool extract ARCHIVE DIR: writes every entry of the archive under DIR, '\' turned into
// folders. Names that would leave DIR (an absolute path, a ".." component) are refused. When
// several entries share a name the first in index order is written, as the engine reads
// that one; the later ones are reported and left out.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/archive.h"
#include "foundation/memory_block.h"
#include "platform/text_convert.h"
#include "tools/tvstool/commands.h"
#include "tools/tvstool/tool_files.h"

namespace fs = std::filesystem;

// The entry's path under DIR, or an empty path when the name must not be written.
static fs::path SafeRelativePath(const char* name) {
  std::string utf8 = plat::SjisToUtf8(name);
  for (char& ch : utf8)
    if (ch == '\\') ch = '/';
  const fs::path p = fs::path(utf8).lexically_normal();
  if (p.empty() || p.is_absolute() || p.has_root_name() || p.has_root_directory()) return {};
  for (const fs::path& part : p)
    if (part == "..") return {};
  if (p.filename().empty()) return {};
  return p;
}

static int RunExtract(int argc, char** argv) {
  if (argc != 3) return 2;
  std::vector<uint8_t> image;
  if (!ReadHostFile(argv[1], &image)) {
    std::fprintf(stderr, "tvstool extract: cannot read %s\n", argv[1]);
    return 1;
  }
  Archive* archive = ReadArchiveImage(image.data(), image.size());
  if (!archive) {
    std::fprintf(stderr, "tvstool extract: %s is not a readable archive\n", argv[1]);
    return 1;
  }
  const fs::path dir = argv[2];
  int result = 0;
  std::set<std::string> written;
  for (uint32_t i = 0; i < archive->entryCount; ++i) {
    const ArchiveEntry* e = &archive->entries[i];
    const fs::path relative = SafeRelativePath(e->name);
    if (relative.empty()) {
      std::fprintf(stderr, "tvstool extract: refusing entry name %s\n", PrintableName(e->name).c_str());
      result = 1;
      continue;
    }
    if (!written.insert(relative.generic_string()).second) {
      std::fprintf(stderr, "tvstool extract: entry %s appears again; the first one is kept\n",
                   PrintableName(e->name).c_str());
      result = 1;
      continue;
    }
    // The index reader has checked that the entry lies inside the file.
    uint8_t* stored = static_cast<uint8_t*>(AllocBlock(size_t{e->storedSize} + 1));
    if (!stored) {
      result = 1;
      continue;
    }
    std::memcpy(stored, image.data() + e->dataStart + e->offset, e->storedSize);
    void* content = nullptr;
    uint32_t size = 0;
    if (!DecodeArchiveEntry(e, stored, &content, &size)) {
      std::fprintf(stderr, "tvstool extract: %s does not decode\n", PrintableName(e->name).c_str());
      result = 1;
      continue;
    }
    const fs::path target = dir / relative;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (!WriteHostFile(target.c_str(), static_cast<const uint8_t*>(content), size)) {
      std::fprintf(stderr, "tvstool extract: cannot write %s\n", PrintableName(e->name).c_str());
      result = 1;
    }
    FreeBlock(content);
  }
  FreeArchive(archive);
  return result;
}

TVSTOOL_COMMAND(extract, "extract", "ARCHIVE DIR", RunExtract);
