// The variable store: the script variables in two fixed tables inside one block kept for the
// whole run. "#" names are global (kept in the common value file), "$" names belong to the
// current play-through (kept with each save slot). Arrays are flat: an element is a variable
// named base, '/', subscript ("$a/3/1"). Every lookup below first rewrites the subscripts of
// the name it is given ("$a[3][1]", "$a[red]") through the installed ArrayNameResolver.
//
// Locking: script threads, routine threads, the main thread and the text display all use the
// tables. One recursive mutex (VariableTableGuard) covers every lookup, claim, clear and
// whole-table walk done here. An entry, once claimed, stays at its address until its whole
// table is cleared, so a returned pointer stays valid memory; code that reads or writes an
// entry's fields while other threads may walk the table holds a VariableTableGuard (the thin
// Set/Get helpers below do this for you).
//
// Invariant: within a table the used entries form an unbroken run from the first entry; entries
// are freed only by clearing a whole table. Lookups stop at the first unused entry.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t VariableUnassigned = 0;
constexpr uint8_t VariableText = 1;
constexpr uint8_t VariableNumber = 2;

constexpr size_t kVariableNameSize = 128;
constexpr size_t kVariableTextSize = 1024;
constexpr size_t kVariableTagSize = 128;

struct VariableEntry {
  uint8_t kind;       // VariableUnassigned, VariableText or VariableNumber
  uint32_t used;      // non-zero while the entry holds a variable
  uint32_t nameHash;  // StringByteSum of the full name, sigil included
  uint32_t tagHash;   // StringByteSum of the tag, 0 without a tag
  double number;
  char name[kVariableNameSize];  // full name with sigil
  char text[kVariableTextSize];
  char tag[kVariableTagSize];    // associative key of an array element
};

constexpr size_t kGlobalVariableCount = 14336;
constexpr size_t kLocalVariableCount = 12288;

struct VariableBlock {
  VariableEntry GlobalVariables[kGlobalVariableCount];  // "#" names
  VariableEntry LocalVariables[kLocalVariableCount];    // "$" names
};

// Holds the variable tables' mutex for a scope. Recursive: the holder may call every function
// of this header.
class VariableTableGuard {
 public:
  VariableTableGuard();
  ~VariableTableGuard();
  VariableTableGuard(const VariableTableGuard&) = delete;
  VariableTableGuard& operator=(const VariableTableGuard&) = delete;
};

// The block, allocated zeroed on first use; null when memory runs out.
VariableBlock* GetVariableBlock();

// The table for a name's sigil ('#' or '$'); null for another first byte or no block.
// count receives the table's size. The caller holds a VariableTableGuard while using it.
VariableEntry* GetVariableTable(char sigil, size_t* count);

// Calls visit(entry, context) for each used entry of the "#" ('#') or "$" ('$') table, in table
// order from the first entry up to the first unused one, under the mutex; visit returns 0 to
// stop early. Returns the number of entries visited.
using VariableVisitor = int (*)(VariableEntry* entry, void* context);
size_t WalkVariables(char sigil, VariableVisitor visit, void* context);

// Rewrites the subscripts of a name in place, within capacity bytes: "name[e1][e2]" becomes
// "name/i/j" from the values of the expressions, or the element that a text subscript selects
// by its tag. 1 when rewritten; 0 when the name held none or a subscript failed (the name is
// then unchanged). The script engine installs the expression evaluator's at its start; without
// one, names are used as given. It evaluates script text and may itself look variables up and
// store system variables, so the lookups call it before they take the tables' mutex, and code
// that holds a VariableTableGuard passes only names without subscripts.
using ArrayNameResolver = int (*)(char* name, size_t capacity);
void SetArrayNameResolver(ArrayNameResolver resolver);

// The entry of that name, created when missing. Null for a null or empty name, a first byte
// other than '#' or '$', a name of kVariableNameSize bytes or more before or after its
// subscripts are rewritten, or a full table. A new entry has kind 0 (the caller assigns),
// except an array element, which takes the kind of its base variable (found or created first;
// when the base cannot be had the element is refused).
VariableEntry* FindOrCreateVariable(const char* name);

// The entry of that name or null; never creates a plain variable, but an element name (with
// '/' once its subscripts are rewritten: "$x[2]" is "$x/2") goes to FindOrCreateVariable.
// Null for the names FindOrCreateVariable refuses.
VariableEntry* FindVariable(const char* name);

// The number of direct elements (name/i, not name/i/j) holding a value; 1 when there are none
// but a plain variable of that name exists; else 0. The name's subscripts are rewritten first.
int CountArrayElements(const char* name);

// The first entry, in table order, with this tag (hash and bytes) whose name begins with
// prefix (its subscripts rewritten first); the table is chosen by the prefix's sigil. Null
// when none.
VariableEntry* FindVariableByTag(const char* prefix, const char* tag);

// Zero a whole table: 1, or 0 when the block cannot be had.
int ClearGlobalVariables();
int ClearLocalVariables();
// Zeroes count entries: 1, or 0 for a null table. The caller holds a VariableTableGuard when
// the entries belong to the block.
int ClearVariableEntries(VariableEntry* table, size_t count);

// Marks an event, background or other picture as seen: for "cg/ev0102.jpg" sets "#ev0102" to
// the number 1 (as "=TRUE" would). Only bases beginning with "ev", "bg", "obj" or "img" and
// made of letters, digits, '_' and two-byte characters are marked. 0 for a name shorter than
// 6 bytes or without a base part, else 1.
int MarkImageSeen(const char* name);

// Called at every game start: clears the "#" table, fills it from the common value file once
// that is read (the marked hook below), then InitSystemVariables. 0 when the block cannot be
// had, else 1.
int InitVariables();

// Applies the kept "#SYSTEM_" variables to the engine (creating the missing ones from the
// engine's values) and writes the informational ones. Returns 1.
int InitSystemVariables();

// Reader of the common value file into the "#" table, installed by the value-file code.
// InitVariables calls it (when installed and saving is enabled) right after clearing the table.
using GlobalValueLoader = int (*)();
void SetGlobalValueLoader(GlobalValueLoader loader);

// Engine-side inputs of InitSystemVariables that live in other subsystems. Each slot may be
// null (the fallback is given beside it); the owners fill them in at start-up.
struct SystemVariableSources {
  const char* (*saveFolder)();            // SaveFolder; null: empty text
  void (*setPlaySpeed)(int32_t index);    // SetPlaySpeed; null: clamp 1..12 into gSystem
  uint32_t (*maxTextureWidth)();          // device's maximum texture width; null: 4096
  uint32_t (*freeVideoMemoryMiB)();       // free video memory in MiB; null: 256
};
void SetSystemVariableSources(const SystemVariableSources& sources);
// The slots as set, so that one owner can fill its slot without clearing the others.
SystemVariableSources GetSystemVariableSources();

// "#SYSTEM_max_texture_size" from the device's maximum texture width and free video memory.
uint32_t MaxTextureSizeFor(uint32_t maxTextureWidth, uint32_t freeVideoMemoryMiB);

// --- Thin helpers (each takes the mutex) ----------------------------------------------

// Find or create name, make it a number holding value. 0 when the name is refused.
int SetVariableNumber(const char* name, double value);
// Find or create name, make it a text holding text (cut at 1023 bytes). 0 when refused.
int SetVariableText(const char* name, const char* text);
// The number of an existing variable (FindVariable), else fallback.
double GetVariableNumber(const char* name, double fallback);
// Copies the text of an existing variable into dest (bounded); 1 when it exists, else 0 with
// dest emptied.
int GetVariableText(const char* name, char* dest, size_t capacity);
// 1 when a variable of that name exists (FindVariable).
int VariableExists(const char* name);
