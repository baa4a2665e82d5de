// Which backend the platform layer runs on, chosen once from the environment variable
// TVS_PLATFORM: "sdl" (the default: a real window, audio and presenting) or "headless" (no
// window, no audio device, frames kept in memory; what tests and CI use).
#pragma once

namespace plat {

enum class BackendKind { Sdl, Headless };

// Any thread. Reads TVS_PLATFORM on first use; unknown values give Sdl.
BackendKind Backend();
inline bool IsHeadless() { return Backend() == BackendKind::Headless; }
// Tests only: forces a backend for the rest of the process.
void ForceBackend(BackendKind kind);

// Number of processors the process may run on; at least 1.
unsigned ProcessorCount();

}  // namespace plat
