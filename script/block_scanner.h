// The block scanner: run once on every script text loaded into a context. It creates one
// ScriptFrame per block with its kind, name, parameters and text positions, records the
// regions of the body the interpreter jumps over (nested blocks and text sections), builds
// the markup records of the text sections and loads the files named by "#include".
//
// The scanner works in place on the loaded text, which ends with a NUL and stays loaded for
// as long as the file: it overwrites some blanks with 0x10 bytes, which registering the file
// in the read-text history at the end of the scan turns into already-read line ends.
//
// Threads: scans run under ScriptLoadLock (the loaders take it). EnterPreSection runs on the
// thread that steps the frame.
#pragma once

#include <cstdint>
#include <functional>

#include "script/script_context.h"

constexpr size_t kSectionNameSize = 256;
constexpr size_t kMarkupTagSize = 256;

// One "[tag] body" record inside a text section, owned by its frame (a doubly linked list in
// text order).
struct MarkupRecord {
  uint32_t sectionIndex = 0;              // the section's entry in the frame's skip regions
  char sectionName[kSectionNameSize] = {};  // the name in the section's opening tag
  char tag[kMarkupTagSize] = {};            // the text between "[" and "]" or a blank
  char* bodyStart = nullptr;  // behind the "]" and the blanks that follow it
  char* bodyEnd = nullptr;    // the byte before the next "[" or the "/" of the closing tag
  MarkupRecord* previous = nullptr;
  MarkupRecord* next = nullptr;
};

// Scans one loaded text (file slot fileSlot of the context): 1, or 0 when a header, body,
// parameter list, brace or text section is malformed or a table is full. Frames made before
// a failure stay in the context. Registers the file in the read-text history at the end.
int ScanBlocks(ScriptContext* context, int fileSlot, char* text);
// Loads every file named by an "#include" line outside strings and comments into the
// context and marks its slot included; a failed include is ignored. 0 only when the text ends
// right behind "#include". Does nothing (1) while a saved game is being loaded.
int ScanIncludes(ScriptContext* context, char* text);
// Calls visit with the name of every "#include" line outside strings and comments, in text
// order; a name too long for a path is passed over. 0 when the text ends right behind
// "#include", else 1.
int ForEachIncludeName(char* text, const std::function<void(const char* name)>& visit);

// Reads the list from the first "(" at or behind position into the frame: the position of
// the ")", or null when there is no list, it does not end, or it has more than 16 entries.
char* ParseParameterList(ScriptFrame* frame, char* position);
// Sets the frame's body from the first "{" at or behind position to its matching "}" (body
// end = that brace) and its begin point. 1, or 0 when there is no body.
int FindBlockBody(ScriptFrame* frame, char* position);
// Frames and skip regions for the blocks nested in the frame's body. 1 or 0.
int ScanNestedBlocks(ScriptContext* context, ScriptFrame* frame, int fileSlot);
// Skip regions and markup records for the text sections of the frame's body. 1, or 0 for a
// section without its closing tag or a full table.
int ScanPreSections(ScriptContext* context, ScriptFrame* frame, int fileSlot);
// An anonymous block (kind 10) from the first "{" at or behind position; blocks that follow
// it separated only by line ends are joined to it. The position of the last closing brace,
// or null.
char* AddAnonymousBlock(char* position, ScriptContext* context, int fileSlot);

// At run time, when the cursor enters text section sectionIndex: the first record of that
// section sets "$SYSTEM_present_preprocess" to the section name and "$SYSTEM_present_text" to
// "@" and its tag. 1 when a record was found, else 0.
int EnterPreSection(const MarkupRecord* records, uint32_t sectionIndex);
// Frees every record of the frame's list.
void FreeMarkupRecords(ScriptFrame* frame);
