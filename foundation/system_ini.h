// The SettingsBlock: the game's configuration from "system/System.ini" (product identity, save
// folder, system script names, default font, sound switches and volumes, voice lists) and the
// script names that change at run time.
//
// LoadSystemIni fills it on the main thread at every game start, before any script thread
// runs. Afterwards it changes only through the setters below, which the script thread calls
// (the system-variable applier, the SetFont and SetShortcut commands). The numbers that other
// threads read while a script may change them (switches, volumes) are atomics. The script
// names and ResourcePathPrefix, which the main thread's key and window handlers read while a
// script sets them, are touched only under the script-name lock inside system_ini.cpp: read
// them through GetScriptName, GetShortcutScript and GetResourcePathPrefix, never directly.
// The other texts are written only by the start and the script thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/system_block.h"

constexpr size_t ScriptNameSize = 260;

struct SettingsBlock {
  char StartScriptName[ScriptNameSize] = {};     // script-name lock
  char ResourcePathPrefix[ScriptNameSize] = {};  // script-name lock
  char SaveFolder[ScriptNameSize] = {};
  // The system scripts (script-name lock); an empty name switches that script off.
  char MenuScriptName[ScriptNameSize] = {};
  char SaveScriptName[ScriptNameSize] = {};
  char LoadScriptName[ScriptNameSize] = {};
  char ConfigScriptName[ScriptNameSize] = {};
  char ReturnScriptName[ScriptNameSize] = {};
  char CloseScriptName[ScriptNameSize] = {};
  char ResetScriptName[ScriptNameSize] = {};
  char ShortcutScripts[26][ScriptNameSize] = {};  // 'A' to 'Z', script-name lock
  char ProductBrand[256] = {};
  char ProductName[512] = {};
  char ProductVersion[256] = {};
  // The product section's optional "code": the product code that "SYSTEM_product_code" must
  // equal; empty means every code matches.
  char ProductCode[256] = {};
  char FontFace[256] = {};
  AtomicI32 FontSize{0};
  AtomicU32 FontInnerColor{0};  // 0x00RRGGBB
  AtomicU32 FontOutlineColor{0};
  AtomicU32 FontOutlineMask{0};
  AtomicI32 FontWeight{0};
  AtomicU32 VoiceOn{0};  // non-zero: the channel group is audible
  AtomicU32 SeOn{0};
  AtomicU32 BgmOn{0};
  AtomicI32 VoiceVolume{0};  // 0 to 1000
  AtomicI32 SeVolume{0};
  AtomicI32 BgmVolume{0};
  AtomicU32 VoiceEnableAnother{0};  // voices of characters not in VoiceAllNames play
  char VoiceAllNames[512] = {};
  char VoiceEnableList[512] = {};  // the names whose voices play
};

extern SettingsBlock gSettings;

// Zeroes every field.
void ClearSettingsBlock();

// Volumes are kept within this range whatever the file or a saved value says.
constexpr int32_t MaxVolume = 1000;

// The loaded settings text that the section readers work on.
struct IniFile {
  const char* text = nullptr;
  size_t size = 0;
};

// Reads "system/System.ini" through the file object (a missing file means every default) and
// applies it with ApplySystemIniText. 1, or 0 when the variable store cannot start.
int LoadSystemIni();
// Everything of LoadSystemIni after reading the file: clears the block unless the previous
// engine state is the running state, empties ResourcePathPrefix, reads the product and save
// sections, starts the variable store (InitVariables, which reads the common value file from
// the save folder), then the script, font, sound and voice sections. text may be null.
int ApplySystemIniText(const char* text, size_t size);

// The section readers, called by ApplySystemIniText only. Each returns 1.
int ReadProductSection(const IniFile& ini);
int ReadSaveSection(const IniFile& ini);
int ReadScriptSection(const IniFile& ini);
int ReadFontSection(const IniFile& ini);
int ReadSoundSection(const IniFile& ini);
int ReadVoiceSection(const IniFile& ini);

// The save-folder rule: dataFolder\brand\name\version when all three are non-empty, else
// ".\save" (in the game folder). In brand, name and version every '/', '\' and ':' and a
// leading '.' become '_', so none of them can name a folder outside dataFolder. An empty
// dataFolder, or a result that does not fit the SaveFolder field, gives ".\save" as well.
// With allPartsNeeded false (the documents-folder fallback) empty parts are left out instead,
// down to dataFolder itself. Writes at most outputSize bytes; returns 1 when the data folder
// was used, 0 for ".\save".
int BuildSaveFolderPath(const char* dataFolder, const char* brand, const char* name,
                        const char* version, char* output, size_t outputSize, bool allPartsNeeded = true);

// Creates folder with its "common" and "images" folders and, for a slot above 0, the slot's
// folder (four digits at least). 1, or 0 when the folder is null or empty, the slot is
// negative or a folder cannot be made. Blocks on the file system; any thread.
int MakeSaveFolders(const char* folder, int slot);
// MakeSaveFolders for SaveFolder.
int EnsureSaveFolders(int slot);

// The six font fields (the SetFont command). A face longer than its field is cut at the field
// (never inside a two-byte character); a null face empties it. Returns 1.
int SetFontSettings(const char* face, int32_t size, uint32_t innerColor, uint32_t outlineColor,
                    int32_t weight, uint32_t outlineMask);

// 1, or 0 for a null text or one of 260 bytes or more (then nothing changes).
int SetResourcePathPrefix(const char* text);

// The system-script setters: a null or empty name switches the script off; a name of 260
// bytes or more is refused (0, nothing changes) rather than cut into another file's name.
int SetMenuScript(const char* name);
int SetSaveScript(const char* name);
int SetLoadScript(const char* name);
int SetConfigScript(const char* name);
int SetReturnScript(const char* name);
int SetCloseScript(const char* name);
int SetResetScript(const char* name);

// The shortcut table, one script per letter (either case). Set: 0 for another letter or a name
// of 260 bytes or more (nothing changes); a null or empty name clears the entry.
int SetShortcutScript(char letter, const char* name);

// The names GetScriptName copies.
enum ScriptNameId {
  ScriptNameStart,
  ScriptNameMenu,
  ScriptNameSave,
  ScriptNameLoad,
  ScriptNameConfig,
  ScriptNameReturn,
  ScriptNameClose,
  ScriptNameReset,
};

// Copies a script name into out (capacity bytes, terminated, cut at the limit as every fixed
// field is): 1 when the name is set; 0 when it is empty or for an unknown id or another letter
// (out then holds ""), or for a null out or a capacity of 0. Any thread: a name is copied
// whole, never while a setter changes it.
int GetScriptName(ScriptNameId which, char* out, size_t capacity);
int GetShortcutScript(char letter, char* out, size_t capacity);
// ResourcePathPrefix, copied the same way (1 when it is not empty).
int GetResourcePathPrefix(char* out, size_t capacity);

// Whether a character's voice plays: a name not found in VoiceAllNames follows
// VoiceEnableAnother; a name found there plays when VoiceEnableList holds it too. The lists
// are plain texts: a name is found wherever it appears, starting at a character boundary.
int IsCharacterVoiceEnabled(const char* name);
