/*
 * Loads the pictures of an optional strip when an ini switch turns it on, and steps its frame
 * counters through replaceable hooks. LoadControlBar resets the shared gControlBar, reads the
 * switch, loads the sprites and only then installs the hooks and raises the enabled flag, which
 * the release and wait cursor calls test first. TickControlBar runs whichever animation hook is
 * installed; BeginWaitCursor and EndWaitCursor swap that hook between the waiting and the normal
 * routine. StepDue paces the counters against timestamps kept in the same global.
 */
#include "foundation/control_bar.h"

#include <cstring>

#include "foundation/bounded_text.h"
#include "foundation/cpu_image.h"
#include "foundation/engine_state.h"
#include "foundation/file_object.h"
#include "foundation/image_load.h"
#include "foundation/ini_reader.h"
#include "foundation/system_block.h"
#include "platform/clock.h"

ControlBar gControlBar;

namespace {

// "メニュー"
constexpr const char* kMenuSection = "\x83\x81\x83\x6A\x83\x85\x81\x5B";
constexpr const char* kPictureFolder = "./Data/ctrl/";
constexpr uint32_t kFrameStepMs = 180;

// Drops the sprite pointers without releasing them, so ReleaseAll must run first whenever
// something is loaded.
void ClearControlBar() {
  ControlBar& b = gControlBar;
  b.ControlBarEnabled = 0;
  b.bar = b.sliderTrack = b.sliderKnob = b.button1 = b.button2 = ControlItem{};
  for (ControlItem& i : b.skipAuto) i = ControlItem{};
  for (ControlItem& i : b.normal) i = ControlItem{};
  for (ControlItem& i : b.speed) i = ControlItem{};
  for (ControlItem& i : b.save) i = ControlItem{};
  for (ControlItem& i : b.load) i = ControlItem{};
  for (ControlItem& i : b.animation) i = ControlItem{};
  for (ControlItem& i : b.waitAnimation) i = ControlItem{};
  for (Sprite*& s : b.waitCursor) s = nullptr;
  b.animationFrame = b.waitFrame = b.cursorFrame = b.skipAutoFrame = 0;
  b.lastAnimationStep = b.lastSkipAutoStep = 0;
  b.sliderShown = b.saveShown = b.loadShown = 0;
  b.tickHook = nullptr;
  b.animationHook = nullptr;
  b.cursorHook = nullptr;
}

// The names are fixed patterns with one small number, so the two digits are formatted here.
void NumberedName(char* dest, size_t capacity, const char* prefix, int number, const char* suffix) {
  // The number takes two digits: 7 gives "07" and 12 gives "12". Above 99 only the last two digits
  // would remain.
  char digits[3] = {static_cast<char>('0' + (number / 10) % 10), static_cast<char>('0' + number % 10), 0};
  CopyTextBounded(dest, capacity, prefix);
  const size_t used = std::strlen(dest);
  CopyTextBounded(dest + used, capacity - used, digits);
  const size_t used2 = std::strlen(dest);
  CopyTextBounded(dest + used2, capacity - used2, suffix);
}

// The item is filled only once the sprite exists, so a failed load leaves it empty and ReleaseAll
// passes over it.
int LoadControlImage(ControlItem* item, const char* fileName, int32_t x, int32_t y) {
  char name[kFilePathSize];
  CopyTextBounded(name, sizeof name, kPictureFolder);
  const size_t used = std::strlen(name);
  CopyTextBounded(name + used, sizeof name - used, fileName);
  Sprite* sprite = CreateSpriteFromFile(name);
  if (!sprite) return 0;
  item->sprite = sprite;
  item->x = x;
  item->y = y;
  const int32_t w = sprite->geometry->width;
  const int32_t h = sprite->geometry->height;
  // Horizontal values are scaled to bytes, vertical ones stay in rows: the slider knob at x 221
  // gets 663 here and 884 in rect4.
  item->rect3 = {x * 3, y, w * 3, h};
  item->rect4 = {x * 4, y, w * 4, h};
  // The sprite keeps pointers into the item, so the item must stay at its address as long as the
  // sprite uses them; the items in gControlBar do.
  sprite->canvasRect = &item->rect3;
  sprite->clipRect = &item->rect4;
  sprite->x = x;
  sprite->y = y;
  TransformSprite(sprite->geometry, nullptr, kControlBarHeight, x, y);
  return 1;
}

// File numbers start at 1 and the array at 0, so items[0] holds number 01. The first failure stops
// the loop and leaves the earlier items loaded for the caller to release.
int LoadNumbered(ControlItem* items, int count, const char* prefix, const char* suffix, int32_t x, int32_t y) {
  for (int i = 0; i < count; ++i) {
    char file[32];
    NumberedName(file, sizeof file, prefix, i + 1, suffix);
    if (!LoadControlImage(&items[i], file, x, y)) return 0;
  }
  return 1;
}

int LoadWaitCursorFrames() {
  for (int i = 0; i < kWaitCursorFrames; ++i) {
    char name[64];
    NumberedName(name, sizeof name, "./Data/ctrl/cs", i + 1, ".png");
    CpuImage* image = LoadImageFile(name);
    if (!image) return 0;
    Sprite* sprite = AllocSprite();
    if (!sprite) {
      // No sprite has taken the image yet, so it has to be given back here.
      if (image->destroy) image->destroy(&image);
      return 0;
    }
    // A preloaded picture comes with a reference of our own, released with the sprite.
    sprite->image = image;
    sprite->ownsImage = 1;
    InitSpriteGeometry(sprite->geometry, image->width, image->height);
    gControlBar.waitCursor[i] = sprite;
  }
  return 1;
}

// Stops at the first picture that fails and cleans up nothing itself; LoadControlBar then releases
// whatever was loaded.
int LoadPictures() {
  ControlBar& b = gControlBar;
  if (!LoadControlImage(&b.bar, "br.png", 0, 0)) return 0;
  if (!LoadControlImage(&b.sliderTrack, "slbr.png", 178, 6)) return 0;
  if (!LoadControlImage(&b.sliderKnob, "sltb.png", 178 + 43, 2)) return 0;
  if (!LoadNumbered(b.skipAuto, 15, "at", ".png", 72, 6)) return 0;
  if (!LoadNumbered(b.normal, 2, "nr", ".png", 72, 6)) return 0;
  if (!LoadNumbered(b.speed, 12, "ct", ".png", 157, 6)) return 0;
  for (int i = 0; i < 3; ++i) {
    char file[32];
    NumberedName(file, sizeof file, "sv", i + 1, ".png");
    if (!LoadControlImage(&b.save[i], file, 338, 6)) return 0;
    NumberedName(file, sizeof file, "ld", i + 1, ".png");
    if (!LoadControlImage(&b.load[i], file, 388, 6)) return 0;
  }
  if (!LoadControlImage(&b.button1, "bt01.png", 438, 7)) return 0;
  if (!LoadControlImage(&b.button2, "bt02.png", 178, 7)) return 0;
  if (!LoadNumbered(b.animation, 7, "mv", ".jpg", 39, 1)) return 0;
  if (!LoadNumbered(b.waitAnimation, 3, "wt", ".jpg", 39, 1)) return 0;
  return LoadWaitCursorFrames();
}

// The sprite's own release routine goes first and ReleaseSprite is the fallback. The pointer ends
// up null either way, so a second call does nothing.
void ReleaseItem(ControlItem& item) {
  if (item.sprite && item.sprite->release) {
    item.sprite->release(&item.sprite);
  } else if (item.sprite) {
    ReleaseSprite(&item.sprite);
  }
  item.sprite = nullptr;
}

void ReleaseAll() {
  ControlBar& b = gControlBar;
  for (ControlItem* i : {&b.bar, &b.sliderTrack, &b.sliderKnob, &b.button1, &b.button2}) ReleaseItem(*i);
  for (ControlItem& i : b.skipAuto) ReleaseItem(i);
  for (ControlItem& i : b.normal) ReleaseItem(i);
  for (ControlItem& i : b.speed) ReleaseItem(i);
  for (ControlItem& i : b.save) ReleaseItem(i);
  for (ControlItem& i : b.load) ReleaseItem(i);
  for (ControlItem& i : b.animation) ReleaseItem(i);
  for (ControlItem& i : b.waitAnimation) ReleaseItem(i);
  for (Sprite*& s : b.waitCursor) {
    if (s && s->release) {
      s->release(&s);
    } else if (s) {
      ReleaseSprite(&s);
    }
    s = nullptr;
  }
}

// A frame step is due every 180 ms divided by the play-speed factor, so the bar runs at skip
// speed while skipping and at normal speed on the system screen.
bool StepDue(uint32_t* last) {
  const double factor = GetPlaySpeedFactor();
  const uint32_t now = plat::NowMs();
  // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
  // 0xA4 is 180, so a step is due at factor 1. At factor 2 the wait is 90 ms.
  if (now - *last < static_cast<uint32_t>(kFrameStepMs / factor)) return false;
  *last = now;
  return true;
}

}  // namespace

int IsControlBarEnableValue(const char* value) {
  // The exact length is required first, so "true " with a trailing space is refused and the loop
  // can index four characters.
  if (!value || std::strlen(value) != 4) return 0;
  const char* word = "true";
  for (int i = 0; i < 4; ++i) {
    const char c = value[i];
    if (c != word[i] && c != word[i] - 'a' + 'A') return 0;
  }
  return 1;
}

int LoadControlBar() {
  ClearControlBar();
  FileObject file;
  // A missing ini file counts as a disabled bar, which is a success for the caller; 0 is kept for
  // pictures that fail to load.
  if (!OpenFile(&file, "./system/System.ini")) return 1;
  char value[261] = {};
  int enabled = 0;
  if (file.load && file.load(&file) && file.buffer) {
    if (IniGetValue(reinterpret_cast<const char*>(file.buffer), file.size, kMenuSection, "enable", value,
                    sizeof value, IniModeText) == 1) {
      enabled = IsControlBarEnableValue(value);
    }
  }
  if (file.release) file.release(&file);
  if (!enabled) return 1;
  if (!LoadPictures()) {
    // The order matters: ClearControlBar forgets the pointers that ReleaseAll needs.
    ReleaseAll();
    ClearControlBar();
    return 0;
  }
  ControlBar& b = gControlBar;
  // The skip/auto cycle runs from 1 to 14, so it starts at 1 and not at 0.
  b.skipAutoFrame = 1;
  b.sliderShown = 1;
  b.lastAnimationStep = b.lastSkipAutoStep = plat::NowMs();
  b.tickHook = TickControlBar;
  b.animationHook = AnimateControlBar;
  b.cursorHook = nullptr;
  // Raised last, so a thread that sees the flag set also finds the pictures and hooks in place.
  b.ControlBarEnabled = 1;
  return 1;
}

void ReleaseControlBar() {
  // The flag is set only after a complete load, so a disabled bar or a second call ends here.
  if (!gControlBar.ControlBarEnabled.load()) return;
  ReleaseAll();
  gControlBar.ControlBarEnabled = 0;
}

int BeginWaitCursor() {
  ControlBar& b = gControlBar;
  if (!b.ControlBarEnabled.load()) return 1;
  b.waitFrame = 0;
  b.cursorFrame = 0;
  // From here on TickControlBar steps waitFrame instead of animationFrame, until EndWaitCursor
  // puts the other routine back.
  b.animationHook = WaitCursorTick;
  b.cursorHook = DrawWaitCursor;
  for (Sprite* s : b.waitCursor) {
    if (s) TransformSprite(s->geometry, nullptr, 600, s->x, s->y);
  }
  return 1;
}

void EndWaitCursor() {
  ControlBar& b = gControlBar;
  if (!b.ControlBarEnabled.load()) return;
  // The normal animation restarts from its first frame instead of resuming where the wait
  // interrupted it.
  b.animationFrame = 0;
  b.animationHook = AnimateControlBar;
  b.cursorHook = nullptr;
}

void TickControlBar() {
  ControlBar& b = gControlBar;
  // The hook is loaded once into a local, so a switch by the script thread between the test and
  // the call cannot change what is called.
  if (void (*hook)() = b.animationHook.load()) hook();
  // After 14 comes 1 again; index 0 is left out of the cycle.
  if (StepDue(&b.lastSkipAutoStep)) b.skipAutoFrame = b.skipAutoFrame >= 14 ? 1 : b.skipAutoFrame + 1;
}

void AnimateControlBar() {
  ControlBar& b = gControlBar;
  if (StepDue(&b.lastAnimationStep)) b.animationFrame = (b.animationFrame + 1) % 7;
}

void WaitCursorTick() {
  ControlBar& b = gControlBar;
  // Uses the same timestamp as AnimateControlBar, which works because only one of the two is
  // installed as the animation hook at a time.
  if (StepDue(&b.lastAnimationStep)) b.waitFrame = (b.waitFrame + 1) % 3;
}

void DrawWaitCursor() {
  ControlBar& b = gControlBar;
  // No StepDue here: the cursor moves on one frame per call and returns to 0 after 17.
  b.cursorFrame = (b.cursorFrame + 1) % kWaitCursorFrames;
}
