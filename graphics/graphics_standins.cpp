// Stand-ins for the graphics services: creation fails, start-up steps succeed without doing
// anything, and drawing does nothing. Replaced piece by piece by the graphics subsystem.
#include "graphics/graphics_services.h"

int CreateDirect3DDevice() { return 1; }
void RestoreLostDevice() {}
void ReleaseDirect3DDevice() {}
void ToggleDisplayMode(uint32_t) {}

namespace {
EffectState* CreateNoEffect(SceneObject*, RequestRecord*) { return nullptr; }
}  // namespace
EffectCreateOp FindEffectCreate(const char*, SceneObject*, RequestRecord*) { return CreateNoEffect; }
EffectSaveOp FindEffectSave(const char*) { return nullptr; }
EffectLoadOp FindEffectLoad(const char*) { return nullptr; }
