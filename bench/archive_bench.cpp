// Opening and loading files by name from a mounted archive of 10,000 entries, against
// reading the same bytes as loose files, and mounting that archive.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/archive.h"
#include "foundation/archive_writer.h"
#include "foundation/file_object.h"

namespace {

namespace fs = std::filesystem;
constexpr int kEntries = 10000;

std::string EntryName(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "d%02d\\file%05d.bin", i % 100, i);
  return name;
}

// The loose copies carry names no archive holds: a lookup whose folder names no archive still
// searches every archive for the rest of the name, so "loose/" + EntryName would be served
// from an archive.
std::string LooseName(int i) {
  char name[64];
  std::snprintf(name, sizeof name, "loose/d%02d/loose%05d.bin", i % 100, i);
  return name;
}

// An entry as the engine names it: the archive's base name, then the entry name.
std::string ArchiveName(const char* archive, int i) {
  std::string name = std::string(archive) + "/" + EntryName(i);
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

std::vector<uint8_t> Content(int i) {
  // 1 to 4 KB of text-like bytes, so deflate has something to do.
  std::vector<uint8_t> out(1024 + (i * 37) % 3072);
  for (size_t j = 0; j < out.size(); ++j) out[j] = static_cast<uint8_t>("abcdefgh ijklmnop\n"[(i + j * 7) % 18]);
  return out;
}

// A game folder, made once per run: stored.tva and deflated.tva (both scrambled) with the
// 10,000 entries, and the same contents as loose files below loose/ (under other names).
struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "tvs-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path = pattern;
    fs::current_path(path);
    std::vector<ArchiveWriterEntry> entries;
    for (int i = 0; i < kEntries; ++i) {
      entries.push_back({EntryName(i), Content(i)});
      const std::string loose = LooseName(i);
      fs::create_directories(fs::path(loose).parent_path());
      std::ofstream(loose, std::ios::binary)
          .write(reinterpret_cast<const char*>(entries.back().content.data()),
                 static_cast<std::streamsize>(entries.back().content.size()));
    }
    for (bool compressed : {false, true}) {
      ArchiveWriteOptions options;
      options.compressed = compressed;
      DeriveArchiveKeyWords(entries, &options);
      std::vector<uint8_t> image;
      if (!BuildArchiveImage(entries, options, &image)) std::abort();
      std::ofstream(compressed ? "deflated.tva" : "stored.tva", std::ios::binary)
          .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    if (!ScanArchives()) std::abort();
    // Each case must measure the backend it names.
    for (int i = 0; i < kEntries; ++i) {
      if (ServedByArchive(LooseName(i)) || !ServedByArchive(ArchiveName("stored", i))) std::abort();
    }
  }
  static bool ServedByArchive(const std::string& name) {
    FileObject f;
    if (!OpenFile(&f, name.c_str())) std::abort();
    const bool archived = f.archiveEntry != nullptr;
    f.release(&f);
    return archived;
  }
  ~Folder() {
    ReleaseArchives();
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

// Names spread over the whole index, so lookups do not always hit its front.
std::string LookupName(const char* first, int step) {
  const int i = (step * 7919) % kEntries;
  return std::string(first) == "loose" ? LooseName(i) : ArchiveName(first, i);
}

void LoadByName(benchmark::State& state, const char* first) {
  TheFolder();
  int step = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    const std::string name = LookupName(first, step++);
    FileObject f;
    OpenFile(&f, name.c_str());
    if (!f.load(&f)) {
      state.SkipWithError("load failed");
      break;
    }
    bytes += f.size;
    benchmark::DoNotOptimize(f.buffer);
    f.release(&f);
  }
  state.SetBytesProcessed(bytes);
}

void BM_ArchiveLoadStored(benchmark::State& state) { LoadByName(state, "stored"); }
void BM_ArchiveLoadDeflated(benchmark::State& state) { LoadByName(state, "deflated"); }
void BM_LooseLoad(benchmark::State& state) { LoadByName(state, "loose"); }

void BM_ArchiveStreamRead(benchmark::State& state) {
  TheFolder();
  int step = 0;
  uint8_t buffer[4096];
  for (auto _ : state) {
    const std::string name = LookupName("stored", step++);
    FileObject f;
    OpenFile(&f, name.c_str());
    f.open(&f);
    while (f.read(&f, buffer, 1, sizeof buffer)) benchmark::DoNotOptimize(buffer);
    f.release(&f);
  }
}

void BM_MountTwoArchives(benchmark::State& state) {
  TheFolder();
  for (auto _ : state) {
    ReleaseArchives();
    if (!ScanArchives()) state.SkipWithError("scan failed");
  }
}

}  // namespace

BENCHMARK(BM_ArchiveLoadStored);
BENCHMARK(BM_ArchiveLoadDeflated);
BENCHMARK(BM_LooseLoad);
BENCHMARK(BM_ArchiveStreamRead);
BENCHMARK(BM_MountTwoArchives)->Unit(benchmark::kMillisecond);
