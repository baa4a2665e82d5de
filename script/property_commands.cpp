/*
 * Turns script statements into changes of scene objects and backlog entries. Each command is a
 * thin wrapper that passes a work function to RunPropertyCommand, which takes the gate, reads the
 * argument list and then runs the work. A work function pulls its arguments in statement order,
 * because every read advances the shared list, and returns early when one it needs is missing. The
 * object commands then call a setter with the namespace and the scoped name, while SetBacklog
 * feeds the text services character by character. Commands that take an image try a file first and
 * fall back to the picture of an existing object.
 */
#include "script/property_commands.h"

#include "foundation/bounded_text.h"
#include "foundation/cpu_image.h"
#include "foundation/image_load.h"
#include "foundation/numbers.h"
#include "foundation/sjis_text.h"
#include "media/media_services.h"
#include "scene/object_tree.h"
#include "scene/property_setters.h"
#include "scene/scene_lock.h"
#include "script/command_dispatcher.h"
#include "script/command_kit.h"
#include "script/interpreter.h"
#include "text/text_layout.h"
#include "text/text_services.h"

namespace {

// One statement's arguments, read in order, with the namespace the work goes to.
struct PropertyStatement {
  ScriptFrame* frame = nullptr;
  int32_t namespaceId = -1;
  // Texts returned by Text and Value live in here, so a work function may keep several of them
  // while it reads on, but none beyond the statement.
  ArgumentList list;

  // A text argument (may be written in double quotes); null when missing or empty.
  const char* Text() { return NextArgument(&list, frame, nullptr, 0, ArgumentText); }
  // An ordinary argument; null when missing.
  const char* Value() { return NextArgument(&list, frame, nullptr, 0, 0); }
  // The name scoped by the frame into out: false when it yields no name.
  bool Scope(const char* name, char (&out)[kScopedNameSize]) {
    // Emptied first, so a rejected name leaves a terminated string instead of uninitialised stack
    // bytes.
    out[0] = 0;
    if (!name || !*name) return false;
    CommandObjectName(frame, name, out);
    return out[0] != 0;
  }
};

using PropertyWork = void (*)(PropertyStatement* statement);

// The gate, the argument list and the position the interpreter goes on from; the work runs
// only when the list could be read.
char* RunPropertyCommand(ScriptContext* context, ScriptFrame* frame, char* position, PropertyWork work) {
  // Declared before the statement, so it is destroyed after it and spans both the argument reading
  // and the work.
  CommandGateGuard guard;
  if (!TryCommandGate(&guard)) return position;
  PropertyStatement statement;
  statement.frame = frame;
  statement.namespaceId = context ? context->namespaceId : -1;
  // Stays 0 unless the reader reports a list; next is returned either way, so skipped work does
  // not hold up the script.
  int ran = 0;
  char* next = ReadCommandArguments(frame, position, &statement.list, &ran);
  if (ran) work(&statement);
  return next;
}

// The picture of an object named name, for a command whose name loaded no file. Valid only
// while the caller holds SceneLock.
CpuImage* FindNamedObjectImage(PropertyStatement* s, const char* name) {
  if (!name || !*name) return nullptr;
  // The name goes in unscoped with the frame's scope beside it, unlike target names, which Scope
  // has already joined.
  return FindObjectImage(name, s->frame ? s->frame->scope : "", s->namespaceId);
}

// Accepts null, so the result of a failed load can be passed straight in. Only the local copy of
// the pointer is handed to destroy by address; the caller's pointer is not cleared and must not be
// used afterwards.
void DestroyLoadedImage(CpuImage* image) {
  if (image && image->destroy) image->destroy(&image);
}

// Later arguments can stay unread, because the position to go on from was fixed before the work
// started.
void ScopeOnly(PropertyStatement* s) {
  char name[kScopedNameSize];
  s->Scope(s->Text(), name);
}

void SetAliasWork(PropertyStatement* s) {
  char name[kScopedNameSize];
  if (!s->Scope(s->Text(), name)) return;
  const char* alias = s->Text();
  // A missing alias and an empty quoted one both arrive as null; either way the setter is still
  // called, with an empty text.
  SetObjectsAlias(s->namespaceId, name, alias ? alias : "");
}

// Both values are handed on as text without a number check. If either is missing, neither is
// applied.
void SetVertexWork(PropertyStatement* s) {
  char name[kScopedNameSize];
  if (!s->Scope(s->Text(), name)) return;
  const char* horizontal = s->Value();
  const char* vertical = s->Value();
  if (!horizontal || !vertical) return;
  SetObjectsVertex(s->namespaceId, name, horizontal, vertical);
}

// SetShade and SetTone: a name and a filter word.
void FilterWork(PropertyStatement* s, int (*setter)(int32_t, const char*, const char*)) {
  char name[kScopedNameSize];
  if (!s->Scope(s->Text(), name)) return;
  if (const char* word = s->Value()) setter(s->namespaceId, name, word);
}

void SetShadeWork(PropertyStatement* s) { FilterWork(s, SetObjectsShade); }
void SetToneWork(PropertyStatement* s) { FilterWork(s, SetObjectsTone); }

// Ownership depends on the source: a loaded file belongs to this function until an object takes
// it, while a picture found by name stays with its object and is not destroyed here.
void SetImageWork(PropertyStatement* s) {
  char name[kScopedNameSize];
  if (!s->Scope(s->Text(), name)) return;
  const char* imageName = s->Text();
  // An object's image is looked up and handed on under one hold of SceneLock, so it cannot go
  // in between; a file is loaded before (image loading comes before SceneLock).
  CpuImage* file = imageName && *imageName ? LoadImageFile(imageName) : nullptr;
  SceneLockScope scene;
  if (!scene.held()) {
    // Without the lock no setter runs, so nothing else would free the loaded file.
    DestroyLoadedImage(file);
    return;
  }
  // A file wins over an object of the same name; the object lookup happens only when no file was
  // loaded.
  CpuImage* image = file ? file : FindNamedObjectImage(s, imageName);
  if (!image) return;
  int taken = 0;
  SetObjectsImage(s->namespaceId, name, image, &taken);
  // A file image that no object took would be lost.
  if (file && !taken) DestroyLoadedImage(file);
}

void SetSurfaceWork(PropertyStatement* s) {
  char name[kScopedNameSize];
  if (!s->Scope(s->Text(), name)) return;
  const char* surface = s->Text();
  char path[kScopedNameSize];
  // A surface starting with '@' is copied as written, for example "@A" stays "@A"; any other goes
  // through the frame's scope, which also rejects a null or empty one.
  if (surface && surface[0] == '@') {
    CopyTextField(path, surface);
  } else if (!s->Scope(surface, path)) {
    return;
  }
  SetObjectsSurface(s->namespaceId, name, path);
}

void SetCompositeWork(PropertyStatement* s) {
  char name[kScopedNameSize];
  if (!s->Scope(s->Text(), name)) return;
  const char* x = s->Value();
  const char* y = s->Value();
  const char* imageName = s->Text();
  // Checked before the load, so a bad coordinate costs no file access and leaves no image to free.
  if (!x || !y || !IsNumberString(x) || !IsNumberString(y)) return;
  CpuImage* file = imageName && *imageName ? LoadImageFile(imageName) : nullptr;
  SceneLockScope scene;
  // There is no early return here, because the file must be destroyed whether or not the lock was
  // obtained.
  if (scene.held()) {
    CpuImage* image = file ? file : FindNamedObjectImage(s, imageName);
    if (image) SetObjectsComposite(s->namespaceId, name, ParseDecimal(x), ParseDecimal(y), image);
  }
  // The file's pixels were copied; an object's image is left to its object.
  DestroyLoadedImage(file);
}

void SetStreamWork(PropertyStatement* s) {
  char name[kScopedNameSize];
  if (!s->Scope(s->Text(), name)) return;
  if (const char* position = s->Value()) SetObjectsStream(s->namespaceId, name, ParseDecimal(position));
}

void SetFovWork(PropertyStatement* s) {
  char name[kScopedNameSize];
  if (!s->Scope(s->Text(), name)) return;
  const char* value = s->Value();
  if (!value) return;
  const int32_t fieldOfView = ParseDecimal(value);
  // Zero passes; only negative values are dropped.
  if (fieldOfView < 0) return;
  SetObjectsFov(s->namespaceId, name, fieldOfView);
}

void SetNextFocusWork(PropertyStatement* s) {
  char from[kScopedNameSize];
  char to[kScopedNameSize];
  // The || runs left to right, so the first argument fills from and the second to; the second is
  // not read when the first fails.
  if (!s->Scope(s->Text(), from) || !s->Scope(s->Text(), to)) return;
  if (const char* direction = s->Value()) SetFocusNeighbour(s->namespaceId, from, to, direction);
}

void SetScrollbarWork(PropertyStatement* s) {
  char name[kScopedNameSize];
  char target[kScopedNameSize];
  if (!s->Scope(s->Text(), name) || !s->Scope(s->Text(), target)) return;
  SetObjectsScrollbar(s->namespaceId, name, target);
}

void SetScrollSpeedWork(PropertyStatement* s) {
  char name[kScopedNameSize];
  if (!s->Scope(s->Text(), name)) return;
  const char* step = s->Value();
  if (!step || !IsNumberString(step)) return;
  const int32_t value = ParseDecimal(step);
  // Zero is a valid step and reaches the setter; a negative one leaves the objects unchanged.
  if (value < 0) return;
  SetObjectsScrollSpeed(s->namespaceId, name, value);
}

// "NULL" in any case, whatever follows, means no voice.
bool IsNoVoice(const char* voice) {
  static const char kWord[] = "NULL";
  // A shorter text fails at its terminating NUL, so nothing behind it is read: "nu" stops at index
  // 2, while "nullable" matches.
  for (int i = 0; i < 4; ++i) {
    const char c = voice[i];
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
    if (upper != kWord[i]) return false;
  }
  return true;
}

// All three texts are read before anything is written, and the voice mark goes in ahead of the
// characters of its line.
void SetBacklogWork(PropertyStatement* s) {
  const char* text = s->Text();
  const char* voice = s->Text();
  const char* className = s->Text();
  if (voice && *voice && !IsNoVoice(voice)) {
    // The mark lives only for the call: the backlog copies the class and the path.
    SoundChannel channel;
    CopyTextField(channel.path, voice);
    TextVoiceRecord mark;
    CopyTextField(mark.className, className);
    mark.channel = &channel;
    AppendBacklogChar(0, &mark);
  }
  // The voice mark is already in the backlog by now, so a statement with a voice but no text adds
  // the mark without a line end.
  if (!text || !*text) return;
  AppendLastText(0);
  // Read as unsigned, since bytes from 0x80 up could be negative as plain char and would spoil the
  // codes built below.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    uint32_t code = *p;
    // A two-byte character becomes one code, lead byte high: 0x82 and 0xA0 give 0x82 * 256 + 0xA0
    // = 0x82A0. The p[1] test sends a lead byte at the end of the text on its own and keeps p from
    // stepping over the NUL.
    if (IsSjisLeadByte(*p) && p[1]) code = code * 256 + *++p;
    AppendLastText(code);
    AppendBacklogChar(code, nullptr);
  }
  // The line feed goes to the backlog only; the last text does not receive it.
  AppendBacklogChar(10, nullptr);
}

}  // namespace

// The wrappers give each work function the three-parameter form that the handler table needs.
char* SetChipCommand(ScriptContext* c, ScriptFrame* f, char* p) { return RunPropertyCommand(c, f, p, ScopeOnly); }
char* DisableCommand(ScriptContext* c, ScriptFrame* f, char* p) { return RunPropertyCommand(c, f, p, ScopeOnly); }
char* SetAliasCommand(ScriptContext* c, ScriptFrame* f, char* p) { return RunPropertyCommand(c, f, p, SetAliasWork); }
char* SetVertexCommand(ScriptContext* c, ScriptFrame* f, char* p) { return RunPropertyCommand(c, f, p, SetVertexWork); }
char* SetShadeCommand(ScriptContext* c, ScriptFrame* f, char* p) { return RunPropertyCommand(c, f, p, SetShadeWork); }
char* SetToneCommand(ScriptContext* c, ScriptFrame* f, char* p) { return RunPropertyCommand(c, f, p, SetToneWork); }
char* SetImageCommand(ScriptContext* c, ScriptFrame* f, char* p) { return RunPropertyCommand(c, f, p, SetImageWork); }
char* SetSurfaceCommand(ScriptContext* c, ScriptFrame* f, char* p) {
  return RunPropertyCommand(c, f, p, SetSurfaceWork);
}
char* SetCompositeCommand(ScriptContext* c, ScriptFrame* f, char* p) {
  return RunPropertyCommand(c, f, p, SetCompositeWork);
}
char* SetStreamCommand(ScriptContext* c, ScriptFrame* f, char* p) { return RunPropertyCommand(c, f, p, SetStreamWork); }
char* SetFovCommand(ScriptContext* c, ScriptFrame* f, char* p) { return RunPropertyCommand(c, f, p, SetFovWork); }
char* SetNextFocusCommand(ScriptContext* c, ScriptFrame* f, char* p) {
  return RunPropertyCommand(c, f, p, SetNextFocusWork);
}
char* SetScrollbarCommand(ScriptContext* c, ScriptFrame* f, char* p) {
  return RunPropertyCommand(c, f, p, SetScrollbarWork);
}
char* SetScrollSpeedCommand(ScriptContext* c, ScriptFrame* f, char* p) {
  return RunPropertyCommand(c, f, p, SetScrollSpeedWork);
}
char* SetBacklogCommand(ScriptContext* c, ScriptFrame* f, char* p) {
  return RunPropertyCommand(c, f, p, SetBacklogWork);
}

// A new command needs a row here besides its work function and wrapper, or its keyword is not
// bound to the handler.
void InstallPropertyCommands() {
  static const struct {
    const char* keyword;
    CommandHandler handler;
  } kHandlers[] = {
      {"SetChip", SetChipCommand},           {"Disable", DisableCommand},
      {"SetAlias", SetAliasCommand},         {"SetVertex", SetVertexCommand},
      {"SetShade", SetShadeCommand},         {"SetTone", SetToneCommand},
      {"SetImage", SetImageCommand},         {"SetSurface", SetSurfaceCommand},
      {"SetComposite", SetCompositeCommand}, {"SetStream", SetStreamCommand},
      {"SetFov", SetFovCommand},             {"SetNextFocus", SetNextFocusCommand},
      {"SetScrollbar", SetScrollbarCommand}, {"SetScrollSpeed", SetScrollSpeedCommand},
      {"SetBacklog", SetBacklogCommand},
  };
  for (const auto& h : kHandlers) SetCommandHandler(h.keyword, h.handler);
}
