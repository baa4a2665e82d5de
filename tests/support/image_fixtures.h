// Image fixtures for tests: PNG and JPEG files made with libpng and libjpeg writers, BMP files
// built byte by byte, and small CpuImages with exact widths. Tests make every picture they
// read, so each case shows its own pixels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

struct CpuImage;

using Bytes = std::vector<uint8_t>;

// A PNG of any colour type, bit depth and interlace. samples holds width x height x channels
// values (1 grey or palette index, 2 grey + alpha, 3 RGB, 4 RGBA), each below 2^depth.
struct PngSpec {
  uint32_t width = 1;
  uint32_t height = 1;
  int colourType = 2;  // PNG_COLOR_TYPE_*
  int depth = 8;
  bool interlaced = false;
  double gamma = 0.0;               // written as gAMA when above 0
  std::vector<uint32_t> palette;    // 0x00RRGGBB, colour type 3
  std::vector<uint8_t> paletteAlpha;  // tRNS for the first entries, colour type 3
  std::vector<uint16_t> samples;
};
Bytes MakePng(const PngSpec& spec);
int PngChannels(int colourType);

// A baseline JFIF JPEG; pixels are width x height x components bytes (1 grey, 3 RGB).
// withJfif false writes an Exif-style APP1 segment first instead of the JFIF APP0.
Bytes MakeJpeg(uint32_t width, uint32_t height, int components, const std::vector<uint8_t>& pixels,
               int quality = 90, bool withJfif = true);
// Decodes with libjpeg alone into width x height x components bytes (the reference).
std::vector<uint8_t> DecodeJpegReference(const Bytes& file, uint32_t* width, uint32_t* height, int* components);

// An uncompressed BMP. rows holds the rows top-down, each tightly packed (width x bits / 8
// bytes); the builder stores them bottom-up and padded. palette entries are 0x00RRGGBB.
Bytes MakeBmp(int32_t width, int32_t height, uint16_t bits, const std::vector<uint8_t>& rows,
              const std::vector<uint32_t>& palette = {});

// A CpuImage of exactly width x height (no rounding) whose pixels are the given 0xAARRGGBB
// words, row by row; with no words every pixel is 0. Destroy with DestroyImage.
CpuImage* MakeTestImage(int32_t width, int32_t height, const std::vector<uint32_t>& pixels = {});
// The pixel at (x, y) as 0xAARRGGBB.
uint32_t PixelOf(const CpuImage* image, int32_t x, int32_t y);

// A fresh empty folder under the system's temporary folder, removed by the destructor.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }
  // Writes bytes to name inside the folder; returns the full path.
  std::filesystem::path Write(const std::string& name, const Bytes& bytes) const;

 private:
  std::filesystem::path path_;
};
