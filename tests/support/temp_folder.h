// A fresh temporary folder made the working directory (the game folder) for one test; the
// previous working directory is restored and the folder removed at the end.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class TempGameFolder {
 public:
  TempGameFolder();
  ~TempGameFolder();
  TempGameFolder(const TempGameFolder&) = delete;
  TempGameFolder& operator=(const TempGameFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file below the folder (parents created); name is a UTF-8 relative path.
  void Write(const std::string& name, std::string_view bytes) const;
  std::string Read(const std::string& name) const;
  bool Has(const std::string& name) const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};
