// The creation operations, one per object kind. Each takes the namespace id of the script
// context, the scope text of the calling block, the creation statement (replayed when a saved
// scene is loaded) and the object path, then the values and ready-made components of its kind.
// It makes the node at the path (replacing an object already there), stores the two texts,
// places the object, hands it its components and fills its callback slots.
//
// Every operation returns 1 when the object exists afterwards, else 0. A failure leaves no
// object at the path and nothing behind: the components handed in are released, by the deleted
// node when it already held them or by the operation itself. The caller never releases a
// component after handing it over.
//
// Threads and locks: every operation takes SceneLock itself for its whole run, so the render
// thread never sees a half-made object. CreateProcessObject lets go of it before it resumes the
// routine's thread.
#pragma once

#include <cstdint>

struct CpuImage;
struct MoviePlayer;
struct ScriptFrame;
struct SoundChannel;
struct Sprite;
struct TextLayout;

int CreateNameObject(int32_t namespaceId, const char* scope, const char* statement, const char* path);
int CreateChoiceObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                       int32_t d1, int32_t d2, int32_t d3, int32_t d4, int32_t d5, int32_t d6);
int CreateProcessObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                        int32_t priority, const char* x, const char* y, ScriptFrame* routine);
int CreateTextureObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                        int32_t priority, const char* x, const char* y, Sprite* sprite);
int CreateImageObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                      CpuImage* image);
// A priority below 0 takes the parent's; exactly -1 also starts the object erased.
int CreateTextObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                     int32_t priority, const char* x, const char* y, Sprite* sprite, TextLayout* layout);
// Width and height are texts of digits, '+' and '-'; the object stays a Group only when the
// group text is "TRUE" in any case with nothing after it.
int CreateWindowObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                       int32_t priority, const char* x, const char* y, const char* width, const char* height,
                       const char* group);
// Either the sprite or the movie player may be null, not both.
int CreateMaskObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                     int32_t priority, const char* x, const char* y, Sprite* sprite, MoviePlayer* movie,
                     const char* group, uint32_t maskMode);
int CreateMovieObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                      int32_t priority, const char* x, const char* y, MoviePlayer* movie);
// The named effect builds its state and sprite into the new object; 0 when no effect takes it.
int CreateEffectObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                       int32_t priority, const char* x, const char* y, const char* width, const char* height,
                       const char* effectName);
// Cubes are not drawn yet: always 0, and the six images are released.
int CreateCubeObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                     int32_t priority, CpuImage* faces[6]);
int CreateSoundObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                      SoundChannel* channel);
// glyphs: ids ending with 0, in a memory block the object then owns.
int CreateGlyphObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                      uint32_t* glyphs);
int CreateBacklogObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                        int32_t priority);
// The track runs from (x1, y1) to (x2, y2); value is per mille of it (clamped to 0..1000).
// An orientation text of at least seven characters beginning with "HORIZON" is horizontal,
// any other vertical.
int CreateScrollbarObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                          int32_t priority, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value,
                          const char* orientation, Sprite* thumb);
// z is a text of digits, '+' and '-'.
int CreateCameraObject(int32_t namespaceId, const char* scope, const char* statement, const char* path,
                       const char* x, const char* y, const char* z);

// Tests of the script statements stand in for name-object creation: while set, CreateNameObject
// answers through it and makes nothing. Set it before script threads run.
using NameObjectOverride = int (*)(int32_t namespaceId, const char* scope, const char* statement, const char* path);
extern NameObjectOverride NameObjectCreationOverride;
