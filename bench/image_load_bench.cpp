// LoadImageFile of an 800 x 600 JPEG and PNG against decoding the same file with libjpeg or
// libpng alone into a plain buffer. Both sides read the file from disk each time, so the
// difference is the engine's overhead (file object, memory source, pixel conversion, row
// table); it should stay under 10 %.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <random>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/cpu_image.h"
#include "foundation/image_load.h"
#include "tests/support/image_fixtures.h"

namespace {

// Prepares one JPEG and one PNG in a temporary folder, then times each through the engine and
// through its codec alone. A static Files object writes both on first use and removes the folder
// at exit; the benchmarks share only its paths. The codec sides decode into one buffer reused
// across iterations, while the engine side gets an image from each call and destroys it inside the
// timed loop.
constexpr uint32_t kWidth = 800;
constexpr uint32_t kHeight = 600;

// A picture with gradients and some grain, so both codecs do realistic work.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  uint32_t state = 1;
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x) {
      // The fixed seed gives the same grain on every run, from 0 to 15: the first new state is
      // 2745024, whose bits 16 to 19 give 9.
      state = state * 214013u + 2531011u;
      const uint8_t grain = static_cast<uint8_t>((state >> 16) & 15);
      uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
      // The cast keeps the low 8 bits, so the sum can wrap near the right edge: 254 + 15 = 269 is
      // stored as 13.
      p[0] = static_cast<uint8_t>(x * 255 / kWidth + grain);
      p[1] = static_cast<uint8_t>(y * 255 / kHeight + grain);
      p[2] = static_cast<uint8_t>((x + y) / 6 + grain);
    }
  }
  return rgb;
}

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgb) {
  PngSpec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  spec.colourType = 2;  // RGB
  spec.samples.assign(rgb.begin(), rgb.end());
  return MakePng(spec);
}

struct Files {
  std::filesystem::path folder;
  std::string jpeg;
  std::string png;
  Files() {
    // The random suffix makes it unlikely that two runs share a folder, which the first to end
    // would delete.
    folder = std::filesystem::temp_directory_path() / ("tvs-image-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    const std::vector<uint8_t> rgb = Picture();
    jpeg = (folder / "bench.jpg").string();
    png = (folder / "bench.png").string();
    Write(jpeg, MakeJpeg(kWidth, kHeight, 3, rgb, 90));
    Write(png, EncodePng(rgb));
  }
  ~Files() {
    // With an error code, remove_all reports a filesystem failure without throwing, and an
    // exception leaving a destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // benchmark reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
};

Files& BenchFiles() {
  static Files files;
  return files;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void LoadThroughEngine(benchmark::State& state, const std::string& path) {
  const std::string name = "file:" + path;
  for (auto _ : state) {
    CpuImage* image = LoadImageFile(name.c_str());
    if (!image) {
      state.SkipWithError("LoadImageFile failed");
      return;
    }
    benchmark::DoNotOptimize(image->pixels);
    DestroyImage(&image);
  }
}

void BM_LoadImageFileJpeg(benchmark::State& state) { LoadThroughEngine(state, BenchFiles().jpeg); }
void BM_LoadImageFilePng(benchmark::State& state) { LoadThroughEngine(state, BenchFiles().png); }

void BM_LibjpegAlone(benchmark::State& state) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    const std::vector<uint8_t> file = ReadAll(BenchFiles().jpeg);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from file without copying it, so the vector must outlive the
    // decompression.
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // jpeg_read_scanlines advances output_scanline itself, so the loop needs no counter; row 1
    // starts at byte 2400.
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = &pixels[static_cast<size_t>(cinfo.output_scanline) * kWidth * 3];
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.data());
  }
}

struct PngReader {
  const std::vector<uint8_t>* bytes;
  size_t at;
};
void ReadBytes(png_structp png, png_bytep out, size_t length) {
  // This is the PngReader given to png_set_read_fn. Its position carries over between calls: after
  // libpng reads the 8-byte signature, at is 8.
  auto* r = static_cast<PngReader*>(png_get_io_ptr(png));
  std::memcpy(out, r->bytes->data() + r->at, length);
  r->at += length;
}

void BM_LibpngAlone(benchmark::State& state) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    const std::vector<uint8_t> file = ReadAll(BenchFiles().png);
    PngReader reader{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reader, ReadBytes);
    png_read_info(png, info);
    for (uint32_t y = 0; y < kHeight; ++y) png_read_row(png, &pixels[static_cast<size_t>(y) * kWidth * 3], nullptr);
    // Reads on past the pixel data to the end chunk, so the timing covers the rest of the file
    // too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}

}  // namespace

// Each engine benchmark is followed by its codec alone, so the two times to compare stand together
// in the output.
BENCHMARK(BM_LoadImageFileJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadImageFilePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngAlone)->Unit(benchmark::kMillisecond);
