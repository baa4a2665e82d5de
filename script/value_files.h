// Value files: the variable tables saved as a 16-byte header ("TVSG" for the "#" table, "TVSL"
// for the "$" table; 0xF1F1FAC4; total size; record count) and one 1,024-byte record per
// variable (kind, name, 4 zeros, f64 number, text, 4 zeros, tag, 4 zeros; the rest zero).
// On disk they are TVSF packed blocks, expanded by the file object's load. The common value
// file "<save folder>/common/val.tvf" keeps the "#" table across games.
//
// Builders and readers take the variable tables' mutex themselves. SaveGlobalVals is
// serialised by a mutex of its own, so two savers never write the file at once.
#pragma once

#include <cstdint>

struct VariableEntry;

constexpr uint32_t kValueFileMagicWord = 0xF1F1FAC4u;
constexpr uint32_t kValueHeaderSize = 16;
constexpr uint32_t kValueRecordSize = 1024;

// A new memory block with the TVSG ("#") or TVSL ("$") content of the run of used entries
// from the table's start; *size (when given) gets count x 1024 + 16. Null when memory runs
// out. A variable whose name, text and tag do not fit a record has its text cut first, then
// its tag (never inside a two-byte character).
uint8_t* BuildGlobalValImage(uint32_t* size = nullptr);
uint8_t* BuildLocalValImage(uint32_t* size = nullptr);

// Replaces the "#" or "$" table with the records of a value-file content of size bytes
// (either magic is accepted) and applies each variable through the system-variable applier
// as it is read, before the next record is restored. 0, with the table unchanged, for a null
// content, a first word of 0, a second word other than 0xF1F1FAC4, a count larger than the
// table or than the records present, or a record whose fields do not end inside it. Fields
// longer than their capacity are cut.
int ReadGlobalVals(const uint8_t* content, uint32_t size);
int ReadLocalVals(const uint8_t* content, uint32_t size);

// Writes the "#" table to the common value file through an atomic replace, making the save
// folder's "common" and "images" folders first. 1 when done or when saving is disabled
// (nothing written); 0 when the save folder is not set, its folders cannot be made or any step
// of writing fails (the previous file is then kept).
int SaveGlobalVals();

// Loads the common value file into the "#" table (ReadGlobalVals). 1 when it was read, 0
// when it is missing or refused (a missing file leaves the table as it was).
int LoadCommonValueFile();

// The save folder of the common value file (engine text). The settings set it at every game
// start; tests pass their own. "" means no folder: nothing is read, SaveGlobalVals fails.
void SetValueFilesSaveFolder(const char* saveFolder);

// Makes InitVariables read the common value file (installs LoadCommonValueFile as its loader).
void InstallValueFiles();

// The system-variable applier, called for every entry a value file restores (it ignores
// names that are not system variables), and the read-text history writer that SaveGlobalVals
// runs after the value file. Installed by their owners; null runs nothing.
using ValueApplier = int (*)(VariableEntry* entry);
void SetValueApplier(ValueApplier applier);
using ReadHistorySaver = int (*)();
void SetReadHistorySaver(ReadHistorySaver saver);
