// JPEG decoding through libjpeg from a memory source. libjpeg reports errors by calling
// error_exit, which must not return; ours jumps back into DecodeJpeg, so a bad stream fails the
// decode instead of ending the program. Only plain C data lives in the frames a jump crosses.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "foundation/cpu_image.h"
#include "foundation/image_decoders.h"
#include "foundation/memory_block.h"

#ifndef JCS_EXTENSIONS
#error "the JPEG decoder needs libjpeg-turbo's extended colour spaces"
#endif

namespace {

constexpr size_t kJpegTransferBytes = 4096;

// The memory source: libjpeg reads from the transfer buffer, which is refilled from the loaded
// bytes 4096 at a time.
struct JpegMemorySource {
  jpeg_source_mgr manager;  // first, so libjpeg's pointer is also ours
  const uint8_t* data;
  size_t size;
  size_t position;
  JOCTET transfer[kJpegTransferBytes];
};

struct JpegErrorManager {
  jpeg_error_mgr manager;  // first, for the same reason
  std::jmp_buf failure;
};

void JpegInitSource(j_decompress_ptr cinfo) {
  JpegMemorySource* src = reinterpret_cast<JpegMemorySource*>(cinfo->src);
  src->manager.bytes_in_buffer = 0;
  src->manager.next_input_byte = src->transfer;
}

// The two bytes handed to libjpeg once the loaded bytes are used up.
const JOCTET kJpegEndOfImage[2] = {0xFF, 0xD9};

// A file that ends early gets an end-of-image marker, as libjpeg expects of a source: a file
// missing only its final marker then decodes whole, and one cut inside the scan decodes with
// libjpeg filling the rows it has no data for (a warning, not an error).
boolean JpegFillInputBuffer(j_decompress_ptr cinfo) {
  JpegMemorySource* src = reinterpret_cast<JpegMemorySource*>(cinfo->src);
  const size_t left = src->size - src->position;
  if (left == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->manager.next_input_byte = kJpegEndOfImage;
    src->manager.bytes_in_buffer = sizeof kJpegEndOfImage;
    return TRUE;
  }
  const size_t n = left < kJpegTransferBytes ? left : kJpegTransferBytes;
  std::memcpy(src->transfer, src->data + src->position, n);
  src->position += n;
  src->manager.bytes_in_buffer = n;
  src->manager.next_input_byte = src->transfer;
  return TRUE;
}

// A skip past the end of the data stops there, leaving the end-of-image marker to be read.
void JpegSkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  JpegMemorySource* src = reinterpret_cast<JpegMemorySource*>(cinfo->src);
  size_t rest = static_cast<size_t>(count);
  while (rest > src->manager.bytes_in_buffer) {
    rest -= src->manager.bytes_in_buffer;
    const bool atEnd = src->position == src->size;
    JpegFillInputBuffer(cinfo);
    if (atEnd) return;
  }
  src->manager.next_input_byte += rest;
  src->manager.bytes_in_buffer -= rest;
}

void JpegTermSource(j_decompress_ptr) {}

void InitJpegMemorySource(JpegMemorySource* src, const uint8_t* data, size_t size) {
  src->data = data;
  src->size = size;
  src->position = 0;
  src->manager.init_source = JpegInitSource;
  src->manager.fill_input_buffer = JpegFillInputBuffer;
  src->manager.skip_input_data = JpegSkipInputData;
  src->manager.resync_to_restart = jpeg_resync_to_restart;
  src->manager.term_source = JpegTermSource;
  src->manager.bytes_in_buffer = 0;
  src->manager.next_input_byte = nullptr;
}

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  JpegErrorManager* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::longjmp(err->failure, 1);
}

// Warnings (recoverable corruption) are tolerated silently, as picture viewers do.
void JpegOutputMessage(j_common_ptr) {}

}  // namespace

int IsJfifData(const uint8_t* data, size_t size) {
  static const uint8_t kJfifHead[11] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00};
  if (!data || size < sizeof kJfifHead) return 0;
  return std::memcmp(data, kJfifHead, sizeof kJfifHead) == 0 ? 1 : 0;
}

int DecodeJpeg(const uint8_t* data, size_t size, CpuImage* image) {
  if (!data || !image || image->pixels || !IsJfifData(data, size)) return 0;
  JpegMemorySource* const src = static_cast<JpegMemorySource*>(AllocBlock(sizeof(JpegMemorySource)));
  if (!src) return 0;
  InitJpegMemorySource(src, data, size);

  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegErrorManager err;
  cinfo.err = jpeg_std_error(&err.manager);
  err.manager.error_exit = JpegErrorExit;
  err.manager.output_message = JpegOutputMessage;

  if (setjmp(err.failure)) {
    jpeg_destroy_decompress(&cinfo);
    FreeBlock(src);
    ClearImage(image);
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.src = &src->manager;
  jpeg_read_header(&cinfo, TRUE);

  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE && cinfo.num_components == 1;
  const bool colour = (cinfo.jpeg_color_space == JCS_YCbCr || cinfo.jpeg_color_space == JCS_RGB) &&
                      cinfo.num_components == 3;
  // The pixel budget is checked before anything is decoded: a file cut short is finished with
  // filled rows, so a few bytes declaring a huge picture would otherwise cost all of it.
  if ((!grey && !colour) || !DecodedSizeAllowed(cinfo.image_width, cinfo.image_height)) {
    std::longjmp(err.failure, 1);
  }
  // libjpeg writes blue, green, red and an alpha of 255 straight into the image rows.
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 4 ||
      !AllocImagePixelsForOverwrite(image, static_cast<int32_t>(cinfo.output_width), static_cast<int32_t>(cinfo.output_height))) {
    std::longjmp(err.failure, 1);
  }
  image->flags = ImageFromJpeg;
  const size_t stride = static_cast<size_t>(image->width) * 4u;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image->pixels + static_cast<size_t>(cinfo.output_scanline) * stride;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) std::longjmp(err.failure, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  FreeBlock(src);
  return 1;
}
