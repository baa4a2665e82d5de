// The script state block (TVSS): the whole normal chain of script contexts written when a
// slot is saved and rebuilt when it is loaded. It carries the text of every loaded script
// file, so a loaded game runs on exactly the texts it was saved with, and for every frame its
// scope, state, parameters, positions, loop and select stacks and text slots.
//
// Layout, little-endian: "TVSS", u32 0xF1F1FAC4, u32 total size (exact), u32 context count,
// then one context block per context of the chain, in chain order and laid one after
// another. A context block holds 512 file records in slot order (u32 0 for an empty slot;
// else u32 load time, the path, four zero bytes, u32 text size and the text), the context
// header (seven u32: identity, namespace id, in-use flag, running flag, current frame,
// hand-over context, return context) and one frame record per frame of its frame list, in
// list order. Frame records are not counted: rescanning the saved texts in load order makes
// the same frames in the same order again, and the records are applied to them by position.
// Identities are the serial ids of contexts and frames (0 for none); text positions are
// offsets from the frame's body start (0 for none).
//
// Threads: SaveScriptState runs on the thread that saves a slot and holds ScriptLoadLock
// while it walks the chain, so no load or scan changes it meanwhile; loads take SceneLock
// inside ScriptLoadLock, so the caller must not hold SceneLock. RestoreScriptState runs on
// the load screen while the scripts are stopped (engine state 514).
#pragma once

#include <cstdint>

constexpr uint32_t kScriptStateMagicWord = 0xF1F1FAC4u;
constexpr uint32_t kScriptStateHeaderSize = 16;

// The block of the normal chain in a new memory block (free it with FreeBlock); *size (when
// given) receives its size. Also writes the read-text history. Null when no context is in
// use, memory runs out, the block would not fit 32 bits or the history cannot be written.
uint8_t* SaveScriptState(uint32_t* size = nullptr);

// Rebuilds the contexts of a block of size bytes behind the current chain: the files are
// reloaded from the saved texts and rescanned, the frame records applied, the links restored
// and the first running context given a ScriptThread, created suspended (its handle is kept
// in the chain's first context; the load screen resumes it). 1, or 0 when any field is out
// of range or does not match the rescanned frames, a file cannot be reloaded, no context
// runs, or no namespace or thread can be had: then every context it built is freed, the
// scripts are stopped (StopScriptVM) and nothing of the block stays. A null block gives 0 at
// once.
int RestoreScriptState(const uint8_t* block, uint32_t size);
