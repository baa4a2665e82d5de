// Call records of the scene stand-ins, for tests of code that calls into the scene system
// before it exists. Goes away with scene_standins.cpp.
#pragma once

#include <atomic>
#include <cstdint>

struct Sprite;
struct SceneObject;
struct RequestRecord;
struct ScriptFrame;

// A count that script threads and the test's thread touch at once: atomic, yet copyable, so
// the log can still be cleared by assignment.
struct SharedCount {
  std::atomic<int> value;
  SharedCount(int v = 0) : value(v) {}
  SharedCount(const SharedCount& other) : value(other.value.load()) {}
  SharedCount& operator=(const SharedCount& other) {
    value = other.value.load();
    return *this;
  }
  SharedCount& operator=(int v) {
    value = v;
    return *this;
  }
  SharedCount& operator++() {
    ++value;
    return *this;
  }
  operator int() const { return value.load(); }
};

struct SceneStandinLog {
  int dispatchInputCalls = 0;
  uint32_t lastDispatchInput = 0;
  int clickTextWindowsCalls = 0;
  int clickTextWindowsResult = 0;  // what ClickTextWindows answers (tests set it)
  // Object callbacks and services that later parts of the scene system provide.
  int checkAnimatingCalls = 0;
  // When set, CheckAnimating answers through it (the stand-in itself finds every object idle).
  int (*checkAnimatingHook)(SceneObject* object, RequestRecord* record) = nullptr;
  int updateButtonCalls = 0;
  int slotResets = 0;    // each of the six slot resets counts one
  int cubeDestroys = 0;
  // Buttons: PollButton answers through the hook when it is set (set it before script threads
  // run); without, no button is ever clicked.
  int (*pollButtonHook)(int32_t namespaceId, ScriptFrame* frame, const char* path, uint32_t held) = nullptr;
  SharedCount pollButtonCalls = 0;
  SharedCount clearHoverFlagsCalls = 0;
};
extern SceneStandinLog gSceneStandinLog;

// Clears the log, the express-skip frames and the wait-icon records (tests).
void ResetSceneStandins();
