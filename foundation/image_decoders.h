// The image decoders LoadImageFile tries on a loaded file's bytes, in the order JPEG, PNG, BMP.
// Each takes the bytes (untrusted) and an empty CpuImage header; the first that accepts the data
// gives the header its sizes, flags and a pixel block of (height + 2) rows (blue, green, red,
// alpha; rows of exactly width pixels, top row first). The caller builds the row table. A decoder
// that refuses or fails leaves the header empty (ClearImage), so the next one can try.
//
// The decoders keep no shared state: each call has its own memory source, so they may run on
// any thread (LoadImageFile runs them under ImageLoadLock anyway).
#pragma once

#include <cstddef>
#include <cstdint>

struct CpuImage;

// Flags the decoders give their images.
constexpr uint16_t ImageFromJpeg = 0x0001;
constexpr uint16_t ImageFromPngAlpha = 0x0101;  // colour type 6, or a palette with transparency
constexpr uint16_t ImageFromPng = 0x0007;
constexpr uint16_t ImageFromBmp = 0x0002;

// 1 when the bytes are at least 11 long and begin FF D8 FF E0 00 10 "JFIF" 00 (start of image,
// then an APP0 segment of length 16 naming JFIF); else 0.
int IsJfifData(const uint8_t* data, size_t size);

// JFIF files only (anything else, an Exif file for one, is left to the next decoder). Grey and
// colour (YCbCr or RGB) streams are accepted; width and height as stored, alpha 255, flags
// ImageFromJpeg. A corrupt stream returns 0; one that ends early is finished with an
// end-of-image marker (libjpeg fills the rows the data does not reach), so it fails only when
// libjpeg cannot make a picture of it, for one when it ends inside the header.
int DecodeJpeg(const uint8_t* data, size_t size, CpuImage* image);

// Colour types 2 (RGB), 3 (palette, any bit depth) and 6 (RGBA), 8 or 16 bits, interlaced or not;
// grey types are refused. 16-bit samples are cut to 8; a palette is expanded, and its
// transparency becomes alpha. A gAMA chunk is corrected for a screen gamma of 2.2. The width is
// rounded up to an even number; the added column stays zero. Flags ImageFromPngAlpha when the
// pixels carry alpha, else ImageFromPng.
int DecodePngFromMemory(const uint8_t* data, size_t size, CpuImage* image);

// Uncompressed (BI_RGB) bottom-up BMP files of 8 bits (palette), 24 bits or 32 bits (the fourth
// byte ignored); alpha 255, flags ImageFromBmp. Other depths, compressions, top-down files and
// files whose palette or rows run past the bytes are refused.
int DecodeBmp(const uint8_t* data, size_t size, CpuImage* image);
