// tvstool pack DIR OUT.tva [--stored] [--plain]: packs every regular file under DIR into an
// archive the engine mounts. Entry names are the paths relative to DIR in Shift-JIS, lower
// case, with '\' separators; the engine finds them as "FOLDER/NAME" for any FOLDER, first in
// the archives whose file name begins with FOLDER. Files are taken in sorted order, so the
// same folder always packs to the same bytes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/archive.h"
#include "foundation/archive_writer.h"
#include "platform/text_convert.h"
#include "tools/tvstool/commands.h"
#include "tools/tvstool/tool_files.h"

namespace fs = std::filesystem;

static int RunPack(int argc, char** argv) {
  ArchiveWriteOptions options;
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stored") == 0)
      options.compressed = false;
    else if (std::strcmp(argv[i], "--plain") == 0)
      options.scrambled = false;
    else if (argv[i][0] == '-' && argv[i][1] == '-')
      return 2;
    else
      paths.push_back(argv[i]);
  }
  if (paths.size() != 2) return 2;
  const fs::path dir = paths[0];
  const fs::path out = paths[1];
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    std::fprintf(stderr, "tvstool pack: %s is not a folder\n", dir.c_str());
    return 1;
  }
  const fs::path outAbsolute = fs::weakly_canonical(out, ec);
  const fs::path dirResolved = fs::canonical(dir, ec);
  // True when the resolved path lies inside DIR (itself resolved, so DIR may be a link).
  auto inside = [&](const fs::path& resolved) {
    const fs::path rest = resolved.lexically_relative(dirResolved);
    return !rest.empty() && *rest.begin() != ".." && !rest.is_absolute();
  };

  // Sorted by entry name; the map also catches two files that differ only in letter case.
  std::map<std::string, fs::path> files;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Any link, to a file or to a folder (linked folders are not entered), must resolve
    // inside DIR.
    std::error_code entryError;  // about this entry alone; the listing goes on
    const bool link = it->is_symlink(entryError);
    if (!link && !it->is_regular_file(entryError)) continue;
    const fs::path resolved = fs::weakly_canonical(it->path(), entryError);
    if (resolved == outAbsolute) continue;
    if (!inside(resolved)) {
      std::fprintf(stderr, "tvstool pack: %s leads outside %s\n", it->path().c_str(), dir.c_str());
      return 1;
    }
    if (!it->is_regular_file(entryError)) continue;
    const std::string utf8 = it->path().lexically_relative(dir).generic_string();
    const std::string relative = plat::Utf8ToSjis(utf8);
    // The conversion puts '?' for a character with no Shift-JIS form; '?' is never a trail
    // byte, so more of them than the name had means the entry could not be found by its name.
    if (std::count(relative.begin(), relative.end(), '?') != std::count(utf8.begin(), utf8.end(), '?')) {
      std::fprintf(stderr, "tvstool pack: name has no Shift-JIS form: %s\n", it->path().c_str());
      return 1;
    }
    const std::string name = ArchiveEntryNameFor(relative);
    if (name.size() >= kArchiveNameLimit) {
      std::fprintf(stderr, "tvstool pack: name too long (%zu bytes, at most 259): %s\n", name.size(),
                   it->path().c_str());
      return 1;
    }
    auto [slot, added] = files.emplace(name, it->path());
    if (!added) {
      std::fprintf(stderr, "tvstool pack: %s and %s have the same entry name\n", slot->second.c_str(),
                   it->path().c_str());
      return 1;
    }
  }
  if (ec) {
    std::fprintf(stderr, "tvstool pack: cannot list %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }

  std::vector<ArchiveWriterEntry> entries;
  for (const auto& [name, path] : files) {
    ArchiveWriterEntry e{name, {}};
    if (!ReadHostFile(path.c_str(), &e.content)) {
      std::fprintf(stderr, "tvstool pack: cannot read %s\n", path.c_str());
      return 1;
    }
    entries.push_back(std::move(e));
  }
  DeriveArchiveKeyWords(entries, &options);
  std::vector<uint8_t> image;
  if (!BuildArchiveImage(entries, options, &image)) {
    std::fprintf(stderr, "tvstool pack: the archive would exceed the format's limits\n");
    return 1;
  }
  if (!WriteHostFile(out.c_str(), image.data(), image.size())) {
    std::fprintf(stderr, "tvstool pack: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

TVSTOOL_COMMAND(pack, "pack", "DIR OUT.tva [--stored] [--plain]", RunPack);
