// LoadImageFile: a name to a CpuImage. A file through the file object (JPEG, PNG, BMP or
// TVSI), or one of the special names that capture the screen: "SCREEN" (the back buffer now),
// "VIDEO" (the last composed frame) and "SCENE" (that frame without Hideable objects).
//
// Locks: file loads run under ImageLoadLock, so one image load happens at a time. The special
// names are served before ImageLoadLock is taken and take only SceneLock, because scene code
// that already holds SceneLock (snapshot replay, express-skip frames) loads images too and the
// order ImageLoadLock before SceneLock must never be inverted.
#pragma once

struct CpuImage;

// The name's image, or null (a null or empty name, a missing file, bytes no decoder accepts).
// A name beginning "file:" is the path that follows; any other name is looked up below
// ResourcePathPrefix. The caller owns the result and destroys it with its destroy operation;
// a preloaded image comes with a reference of the caller's that DestroyImage drops, and its
// pixels must not be changed.
CpuImage* LoadImageFile(const char* name);

// Gives the preload cache its image callbacks (decode at preload time, count the holders).
// InitEngine calls it before scripts run; calling it again is harmless.
void InstallPreloadImageOps();
