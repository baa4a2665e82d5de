// Position expressions: the x and y texts of the creation commands, turned into a new
// object's position right after its node is made and linked under its parent.
//
// A text (matched after upper-casing, so in any case) is one of:
// - a number text (digits, '+' and '-' only): added to the preset position, which node
//   initialisation set to the parent's position under a Group parent and to 0 otherwise;
// - "@" and a number text: the parent's own position plus the number;
// - "@" and a number with the suffix "P" (pixels) or "%" (of the 800 x 600 screen): added to
//   the preset position;
// - "#" and a number with "P" or "%": that offset from the screen centre, for the object's
//   own sprite (which such an object must have);
// - a placement word of the axis, lining the object up with the parent's reference rectangle
//   (CENTER and MIDDLE centre on the screen), ended by the end of the text, a TAB or a space.
// The value of a number is its decimal reading (a sign, then digits up to the first other
// character), saturated to 32 bits; every result saturates as well.
//
// Threads and locks: under SceneLock, as the creation that calls it.
#pragma once

#include <cstdint>

struct SceneObject;

// Texts of this many bytes or more are refused.
constexpr int kPositionTextLimit = 512;

// The rectangle the placement words line up with, taken from the parent: its position and its
// sprite image's size when it has a Sprite; else, for a Group, its canvas's own rectangle;
// else the 800 x 600 screen.
struct PositionRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};
PositionRect PositionReferenceRect(const SceneObject* parent);

// The object's own size for the "#" forms and the placement words: its sprite image's size,
// or without a Sprite its canvas's own rectangle's size (0 when it has neither).
void PositionOwnSize(const SceneObject* object, int32_t* width, int32_t* height);

enum class PositionAxis { X, Y };

// Parses one text for one axis of an object with a parent into *value, which holds the
// preset position on entry. 1 on success (*value may be unchanged: "@", "#12"); 0 for a text
// that matches no form, one of kPositionTextLimit bytes or more, or a "#" form for an object
// without a Sprite, *value then unchanged.
int ParsePositionText(const char* text, PositionAxis axis, const SceneObject* object,
                      const PositionRect& reference, int32_t* value);

// Sets the object's x from xText, then its y from yText, then its parent origin (the parent's
// x and y under a Group parent, else 0 and 0; z is left alone). 1 on success. 0 for a null
// object or text, a text of kPositionTextLimit bytes or more, or an object without a parent,
// with the object unchanged; 0 for an x text that fails, the object unchanged; 0 for a y text
// that fails, with the new x kept and the parent origin not written.
int ParsePosition(const char* xText, const char* yText, SceneObject* object);
