// SceneObject: one named node of a namespace's object tree, everything a script shows, plays
// or animates. Each script context owns one ObjectNamespace, a tree below a fixed root node
// named "ROOT"; besides, every object sits in one of two flat render lists (the game scene's
// and the system screen's), which give the drawing order and the order of alias lookups.
// object_tree.h makes, finds and orders the nodes; object_deletion.h removes them.
//
// Threads and locks: the tree, the records and the render lists are read and written only
// under SceneLock (scene_lock.h); the render thread holds it for a whole frame.
#pragma once

#include <cstdint>
#include <string>

#include "scene/animation_slots.h"
#include "scene/scene_components.h"

struct CpuImage;
struct Sprite;
struct TextLayout;
struct SoundChannel;
struct MoviePlayer;
struct EffectState;

// Fixed text sizes (the snapshot format depends on them). Names, segments and aliases hold at
// most kObjectNameSize - 1 bytes; a longer name is refused, never cut. Records are made in
// memory blocks by placement new and destroyed before their block is freed.
constexpr int kObjectNameSize = 256;
constexpr int kObjectStatementSize = 2048;
constexpr int kObjectEffectNameSize = 64;

// Callback slots. Results: -1 nothing to do, -2/-3/-5 finished, 1 or more still working.
using ObjectCallback = int (*)(SceneObject* object);
// 1 when the keyword was recognised and carried out, else 0.
using KeywordHandler = int (*)(SceneObject* object, const char* keyword);
using MaskHook = void (*)(MaskComponent* mask, MaskComponent* parentMask);
// 0 when it drew nothing.
using DrawRoutine = int (*)(Sprite* sprite, MaskComponent* mask, TweenSlot* transition,
                            EffectState* effect);
using EffectRelease = void (*)(SceneObject* object, int flag);

struct SceneObject {
  char name[kObjectNameSize];  // last segment of the path; "ROOT" for a namespace root
  std::string scope;  // the scope text of the block that made the object
  char alias[kObjectNameSize];
  // The creation statement, replayed by the snapshot; kept whole (the snapshot writer bounds it).
  std::string statement;

  uint32_t stateChild;  // a state child of a choice: not saved, passed over by LastDrawableNode
  uint32_t lock;        // may not be deleted or replaced
  uint32_t active;
  uint32_t ready;
  uint32_t disused;     // deleted by the render thread in its next frame
  uint32_t hideable;
  uint32_t updateExempt;
  uint32_t clickable;
  uint32_t hoverInitialised;
  uint32_t buttonState;
  uint32_t nameSum;     // StringByteSum of name, the quick reject of request matching
  int32_t priority;     // lower draws first
  int32_t creationNumber;
  uint32_t clock;       // ms of the last update
  uint32_t handle;      // own handle: a serial number never reused in a run (never a pointer)
  uint32_t identity;    // the saved handle of a restored object, else the own handle
  uint32_t savedLinks[6];
  uint32_t group;       // children take their position and requests from this object
  uint32_t saveable;
  int32_t namespaceId;
  uint32_t* glyphs;     // glyph ids ending with 0 (a memory block), owned
  int32_t occlusion[2];
  int32_t parentOrigin[3];
  int32_t x, y, z;

  TweenSlot fade, move, zoom, rotate, shake, transition;
  BlurTrail blurTrail;

  CanvasRecord* canvas;  // the parent's unless the object owns one
  MaskComponent* mask;   // own or the parent's
  CpuImage* image;
  Sprite* sprite;
  TextLayout* text;
  SoundChannel* sound;
  MoviePlayer* movie;
  ProcessComponent* process;
  Camera* camera;        // own or the parent's
  CubeComponent* cube;
  uint32_t button;       // the object is a choice
  int32_t buttonTimes[6];
  SliderComponent* slider;

  ObjectCallback fadeTick, zoomTick, moveTick, rotateTick, shakeTick, transitionTick;
  ObjectCallback frameCallback;
  ObjectCallback processCallback;
  ObjectCallback drawCallback;
  ObjectCallback drawSelection;
  KeywordHandler keywordHandler;
  MaskHook maskHook;
  DrawRoutine drawRoutine;
  char effectName[kObjectEffectNameSize];
  EffectState* effectState;
  ObjectCallback effectFrameHook;
  EffectRelease effectRelease;

  SceneObject* focus[4];  // keyboard neighbours up, down, left, right
  SceneObject* parent;    // null only for a namespace root
  SceneObject* previousSibling;
  SceneObject* nextSibling;
  SceneObject* firstChild;
};

// One per script context: its id and its root, held inline.
struct ObjectNamespace {
  int32_t id;  // -1: a free record
  SceneObject root;
  ObjectNamespace* next;
  ObjectNamespace* previous;
};

struct RenderListNode {
  uint32_t inUse;
  SceneObject* object;
  RenderListNode* previous;  // the list's head node for the first node
  RenderListNode* next;
};

struct RenderList {
  uint32_t sorted;
  int32_t creationCounter;  // the last creation number given out in this list
  RenderListNode head;      // head.next is the first node; head.object stays null
};

constexpr int GameSceneList = 0;
constexpr int SystemScreenList = 1;
// RenderLists[0] the game scene, [1] the system screen. SceneLock.
extern RenderList RenderLists[2];
