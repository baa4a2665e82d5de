// Stand-ins for the scene services: the input offer does nothing. CheckAnimating finds every
// object idle and the slot resets free nothing (no slot holds memory yet).
#include "scene/scene_services.h"
#include "scene/scene_standins.h"

#include "graphics/graphics_services.h"
#include "scene/animation_slots.h"
#include "scene/object_callbacks.h"
#include "scene/render_frame.h"
#include "scene/requests.h"
#include "scene/scene_components.h"

SceneStandinLog gSceneStandinLog;

int DispatchInputToObjects(uint32_t inputCode) {
  ++gSceneStandinLog.dispatchInputCalls;
  gSceneStandinLog.lastDispatchInput = inputCode;
  return 0;
}

int ClickTextWindows() {
  ++gSceneStandinLog.clickTextWindowsCalls;
  return gSceneStandinLog.clickTextWindowsResult;
}

void ResetSceneStandins() {
  ResetRenderFrameForTests();
  gSceneStandinLog = SceneStandinLog{};
  HoverButton = nullptr;
}

int CheckAnimating(SceneObject* object, RequestRecord* record) {
  ++gSceneStandinLog.checkAnimatingCalls;
  if (gSceneStandinLog.checkAnimatingHook) return gSceneStandinLog.checkAnimatingHook(object, record);
  return 0;
}

int UpdateButton(SceneObject*, RequestRecord*) {
  ++gSceneStandinLog.updateButtonCalls;
  return 0;
}

// No cube is made yet: there is nothing to free, only the holder to clear.
int DestroyCubeComponent(CubeComponent** holder) {
  if (!holder || !*holder) return 0;
  ++gSceneStandinLog.cubeDestroys;
  *holder = nullptr;
  return 1;
}

void ResetFadeTween(SceneObject*) { ++gSceneStandinLog.slotResets; }
void ResetMoveTween(SceneObject*) { ++gSceneStandinLog.slotResets; }
void ResetZoomTween(SceneObject*) { ++gSceneStandinLog.slotResets; }
void ResetRotateTween(SceneObject*) { ++gSceneStandinLog.slotResets; }
void ResetShakeTween(SceneObject*) { ++gSceneStandinLog.slotResets; }
void ResetTransitionTween(SceneObject*) { ++gSceneStandinLog.slotResets; }

std::atomic<const void*> HoverButton{nullptr};

int PollButton(int32_t namespaceId, ScriptFrame* frame, const char* path, uint32_t held) {
  ++gSceneStandinLog.pollButtonCalls;
  if (!path || !path[0]) return 0;
  if (auto hook = gSceneStandinLog.pollButtonHook) return hook(namespaceId, frame, path, held);
  return 0;
}

int ClearButtonHoverFlags() {
  ++gSceneStandinLog.clearHoverFlagsCalls;
  return 1;
}

// The slider operations move nothing until sliders exist.
int32_t SliderStepBack(SliderComponent*) { return 0; }
int32_t SliderStepForward(SliderComponent*) { return 0; }
int32_t SliderPageBack(SliderComponent*) { return 0; }
int32_t SliderPageForward(SliderComponent*) { return 0; }
int32_t SliderEnd(SliderComponent*) { return 0; }
int32_t SliderHome(SliderComponent*) { return 0; }
int32_t SliderDrag(SliderComponent*, int) { return 0; }
