// The built-ins that ask the scene objects, the backlog and the save slots. Until those
// queries exist they answer as for a name that finds nothing: 0 and an empty text, after
// reading their arguments. SoundAmplitude then finds no sound and waits as it does for a
// silent object, so a script that polls it does not spin.
#include "foundation/system_block.h"
#include "platform/event.h"
#include "script/builtin_kit.h"
#include "script/script_context.h"

namespace {

// Reads the one argument (or the empty group) and answers 0 with an empty text.
double NothingFound(BuiltinCall& call) {
  BuiltinArgument arg;
  ReadArgument(call, &arg);
  return EmptiedResult(call, 0);
}

// The wait of a silent SoundAmplitude: until an engine event, the frame's event or voice
// activity, at most 3,000 ms. Only sets after the wait began count, so no other waiter loses
// one; quitting ends it at once.
void WaitWhileSilent(const ScriptFrame* frame) {
  if (gSystem.QuitFlag.load()) return;
  plat::Event* const events[] = {gSystem.QuitEvent,          gSystem.StateChangedEvent,
                                 gSystem.VariableChangedEvent, gSystem.SkipChangedEvent,
                                 frame ? frame->event : nullptr, gSystem.VoiceActivityEvent};
  plat::WaitForEvents(events, 6, 3000, plat::WaitMode::NewSet);
}

}  // namespace

double BuiltinRemainTime(BuiltinCall& call) { return NothingFound(call); }
double BuiltinDurationTime(BuiltinCall& call) { return NothingFound(call); }
double BuiltinPassageTime(BuiltinCall& call) { return NothingFound(call); }
double BuiltinImageHorizon(BuiltinCall& call) { return NothingFound(call); }
double BuiltinImageVertical(BuiltinCall& call) { return NothingFound(call); }
double BuiltinScrollbarValue(BuiltinCall& call) { return NothingFound(call); }
double BuiltinEnableBacklog(BuiltinCall& call) { return NothingFound(call); }
double BuiltinBacklogRow(BuiltinCall& call) { return NothingFound(call); }
double BuiltinBacklogLine(BuiltinCall& call) { return NothingFound(call); }
double BuiltinExistSave(BuiltinCall& call) { return NothingFound(call); }
double BuiltinMountSavedata(BuiltinCall& call) { return NothingFound(call); }
double BuiltinWriteImage(BuiltinCall& call) { return NothingFound(call); }

// SoundAmplitude(object [, key]): the level of the object's sound; no object has one yet,
// so the level is 0 after the wait.
double BuiltinSoundAmplitude(BuiltinCall& call) {
  BuiltinArgument object;
  ReadArgument(call, &object);
  if (HasArgument(call)) {
    BuiltinArgument key;
    ReadArgument(call, &key);
  }
  WaitWhileSilent(call.frame);
  return EmptiedResult(call, 0);
}
