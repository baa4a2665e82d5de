#include "foundation/image_load.h"

#include <cstring>

#include "foundation/cpu_image.h"
#include "foundation/file_object.h"
#include "foundation/image_decoders.h"
#include "foundation/locks.h"
#include "foundation/preload_cache.h"
#include "foundation/raw_image.h"
#include "graphics/graphics_services.h"

namespace {

constexpr int32_t kCaptureWidth = 800;

// A copy of a presenter snapshot, or null when there is none. The presenter replaces its
// snapshots under SceneLock.
CpuImage* CopySnapshot(CpuImage* const* snapshot) {
  SceneLockGuard sceneLock(SceneLock);
  if (!sceneLock.owns()) return nullptr;
  const CpuImage* source = *snapshot;
  if (!source || !source->pixels) return nullptr;
  CpuImage* image = CreateImage(source->width, source->height, 0, 255);
  if (!image) return nullptr;
  image->flags = ImageScreenCapture;
  BlitImage(image, source, 0, 0);
  return image;
}

// The special names; null for any other name or when the capture fails (the name is then
// tried as a file).
CpuImage* CaptureSpecialName(const char* name) {
  CpuImage* const* snapshot = nullptr;
  if (std::strcmp(name, "VIDEO") == 0) {
    snapshot = &ScreenSnapshot;
  } else if (std::strcmp(name, "SCENE") == 0) {
    snapshot = &SceneSnapshot;
  } else if (std::strcmp(name, "SCREEN") != 0) {
    return nullptr;
  }
  CpuImage* image = snapshot ? CopySnapshot(snapshot) : nullptr;
  return image ? image : CaptureScreenImage(kCaptureWidth, 0);
}

// Decodes loaded bytes: JPEG (JFIF only), PNG, BMP, then the engine's raw format.
CpuImage* DecodeImageBytes(const uint8_t* data, size_t size) {
  CpuImage* image = AllocImageHeader();
  if (!image) return nullptr;
  if (DecodeJpeg(data, size, image) || DecodePngFromMemory(data, size, image) || DecodeBmp(data, size, image)) {
    if (BuildImageRows(image)) return image;
  }
  DestroyImage(&image);
  // Not a picture format: the bytes already loaded may be a TVSI file. They are parsed as
  // they are; loading the name again could find another file.
  return ParseRawImage(data, size);
}

CpuImage* PreloadLoad(const char* normalisedPath) {
  CpuImage* image = LoadImageFile(normalisedPath);
  // An image already preloaded came with a reference, which becomes the cache's.
  if (image && !(image->flags & ImagePreloaded)) MarkImagePreloaded(image);
  return image;
}

void PreloadRelease(CpuImage* image, int) { ReleaseImageReference(image); }

}  // namespace

CpuImage* LoadImageFile(const char* name) {
  if (!name || !*name) return nullptr;
  if (CpuImage* captured = CaptureSpecialName(name)) return captured;

  LockGuard imageLoadLock(ImageLoadLock);
  if (!imageLoadLock.owns()) return nullptr;
  char prefix[kFilePathSize] = "";
  const char* rest = name;
  if (std::strncmp(name, "file:", 5) == 0) {
    rest = name + 5;
  } else {
    CopyResourcePathPrefix(prefix, sizeof prefix);
  }
  // A path too long for the file object is refused rather than cut to another name.
  const size_t prefixLength = std::strlen(prefix);
  const size_t restLength = std::strlen(rest);
  if (prefixLength + restLength >= kFilePathSize) return nullptr;
  char path[kFilePathSize];
  std::memcpy(path, prefix, prefixLength);
  std::memcpy(path + prefixLength, rest, restLength + 1);
  FileObject file;
  if (!OpenFile(&file, path)) return nullptr;
  CpuImage* image = nullptr;
  if (file.preloadEntry) image = AcquirePreloadedImage(path);
  if (!image && file.load && file.load(&file)) image = DecodeImageBytes(file.buffer, file.size);
  ReleaseFile(&file);
  return image;
}

void InstallPreloadImageOps() {
  static const PreloadImageOps ops = {PreloadLoad, RetainImage, PreloadRelease};
  SetPreloadImageOps(&ops);
}
