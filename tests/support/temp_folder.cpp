/*
 * Gives a test a unique folder as its working directory: the constructor notes the old directory
 * before entering the new one, files are reached by relative name, and the destructor goes back
 * and deletes the tree.
 */
#include "tests/support/temp_folder.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempGameFolder::TempGameFolder() : previous_(fs::current_path()) {
  std::string pattern = (fs::temp_directory_path() / "tvs-test-XXXXXX").string();
  // mkdtemp replaces the six X in place, so pattern then holds the real path.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  fs::current_path(path_);
}

TempGameFolder::~TempGameFolder() {
  // Filesystem errors end up in ec instead of leaving the destructor as exceptions.
  std::error_code ec;
  fs::current_path(previous_, ec);
  fs::remove_all(path_, ec);
}

void TempGameFolder::Write(const std::string& name, std::string_view bytes) const {
  const fs::path p = path_ / name;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempGameFolder::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool TempGameFolder::Has(const std::string& name) const { return fs::exists(path_ / name); }
