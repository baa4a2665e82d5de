/*
 * Chooses the platform backend: a forced kind wins, otherwise TVS_PLATFORM is read once and the
 * answer kept, SDL unless it is exactly "headless".
 */
#include "platform/backend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace plat {
namespace {
std::atomic<int> gForced{-1};
}

BackendKind Backend() {
  const int forced = gForced.load();
  if (forced >= 0) return static_cast<BackendKind>(forced);
  static const BackendKind kind = [] {
    const char* v = std::getenv("TVS_PLATFORM");
    return (v && std::strcmp(v, "headless") == 0) ? BackendKind::Headless : BackendKind::Sdl;
  }();
  return kind;
}

void ForceBackend(BackendKind kind) { gForced.store(static_cast<int>(kind)); }

unsigned ProcessorCount() {
  const unsigned n = std::thread::hardware_concurrency();
  // The library may report 0 when the count is unknown.
  return n ? n : 1;
}

}  // namespace plat
