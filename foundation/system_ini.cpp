#include "foundation/system_ini.h"

#include <cstring>
#include <mutex>
#include <string>

#include "foundation/bounded_text.h"
#include "foundation/file_object.h"
#include "foundation/ini_reader.h"
#include "foundation/numbers.h"
#include "foundation/sjis_text.h"
#include "platform/event.h"
#include "platform/files.h"
#include "platform/user_folders.h"
#include "script/value_files.h"
#include "script/variables.h"

SettingsBlock gSettings;

namespace {

// Section names of System.ini (Shift-JIS).
const char kProductSection[] = "\x83\x76\x83\x8d\x83\x5f\x83\x4e\x83\x67";  // "プロダクト"
const char kSaveSection[] = "\x83\x5a\x81\x5b\x83\x75";                     // "セーブ"
const char kScriptSection[] = "\x83\x58\x83\x4e\x83\x8a\x83\x76\x83\x67";   // "スクリプト"
const char kFontSection[] = "\x83\x74\x83\x48\x83\x93\x83\x67";             // "フォント"
const char kSoundSection[] = "\x83\x54\x83\x45\x83\x93\x83\x68";            // "サウンド"
const char kVoiceSection[] = "\x83\x7b\x83\x43\x83\x58";                    // "ボイス"

// "ＭＳ Ｐゴシック", the face when System.ini names none.
const char kDefaultFontFace[] = "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";

const char kGameFolderSave[] = ".\\save";

// The whole file through the file object (archive, preload cache or loose file), or false
// when it is missing or unreadable.
bool ReadWholeFile(const char* name, std::string* bytes) {
  FileObject file;
  if (!OpenFile(&file, name)) return false;
  bool loaded = false;
  if (file.load && file.load(&file)) {
    if (bytes && file.buffer) bytes->assign(reinterpret_cast<const char*>(file.buffer), file.size);
    loaded = true;
  }
  if (file.release) file.release(&file);
  return loaded;
}

// The script names and ResourcePathPrefix of gSettings: a script thread sets them while the
// main thread's handlers read them. Taken last: nothing is called under it but the publishing
// of the search paths.
std::mutex gScriptNamesMutex;

using ScriptNamesGuard = std::lock_guard<std::mutex>;

const char* CurrentSaveFolder() { return gSettings.SaveFolder; }

// The loose-file fallbacks and the write policy follow the save folder and the prefix; called
// under gScriptNamesMutex, so the published prefix follows the changes in the order made.
void PublishSearchPathsLocked() { SetFileSearchPaths(gSettings.ResourcePathPrefix, gSettings.SaveFolder); }

void PublishSearchPaths() {
  ScriptNamesGuard guard(gScriptNamesMutex);
  PublishSearchPathsLocked();
}

void SignalVariableChanged() {
  if (gSystem.VariableChangedEvent) plat::SetEvent(gSystem.VariableChangedEvent);
}

// The number of an existing variable; false when there is none.
bool GetNumberVariable(const char* name, double* value) {
  VariableTableGuard guard;
  const VariableEntry* e = FindVariable(name);
  if (!e) return false;
  *value = e->number;
  return true;
}

void SetNumberVariable(const char* name, double value) {
  SetVariableNumber(name, value);
  SignalVariableChanged();
}

void SetTextVariable(const char* name, const char* text) {
  SetVariableText(name, text);
  SignalVariableChanged();
}

uint32_t ColourOf(const char* text) {
  uint32_t colour = 0;
  ParseColor(text, &colour, nullptr);
  return colour;
}

// Values are read into a buffer of the reader's limit and copied into their fields from there.
using IniValue = char[IniValueLimit + 1];

int ReadText(const IniFile& ini, const char* section, const char* key, IniValue& value) {
  return IniGetValue(ini.text, ini.size, section, key, value, sizeof value, IniModeText);
}

int ReadNumber(const IniFile& ini, const char* section, const char* key, int32_t fallback) {
  int32_t n = 0;
  return IniGetValue(ini.text, ini.size, section, key, &n, sizeof n, IniModeNumber) ? n : fallback;
}

bool IsTrueWord(const char* text) { return TruthWord(text) == 1; }

int32_t ClampVolume(int32_t v) { return ClampInt32(v, 0, MaxVolume); }

// A brand, name or version as one folder name: no separator and no leading '.', so that ".."
// or "a/../b" stays a single name below the data folder. Stepping by characters keeps the
// trail bytes of two-byte characters (which may be 0x5C) as they are.
std::string SafeFolderPart(const char* part) {
  std::string out;
  for (const char* p = part; *p;) {
    const char* next = SjisNextChar(p);
    const char c = *p;
    const bool unsafe = next == p + 1 && (c == '/' || c == '\\' || c == ':' || (c == '.' && out.empty()));
    if (unsafe) {
      out += '_';
    } else {
      out.append(p, next);
    }
    p = next;
  }
  return out;
}

int SetScriptName(char (&field)[ScriptNameSize], const char* name) {
  if (name && std::strlen(name) >= ScriptNameSize) return 0;
  ScriptNamesGuard guard(gScriptNamesMutex);
  std::memset(field, 0, sizeof field);
  if (name && *name) CopyTextField(field, name);
  return 1;
}

int LetterIndex(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return -1;
}

// Copies a field under the lock; a null field gives "".
int CopyScriptName(const char* field, char* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  if (!field) {
    out[0] = 0;
    return 0;
  }
  ScriptNamesGuard guard(gScriptNamesMutex);
  CopyTextBounded(out, capacity, field);
  return field[0] ? 1 : 0;
}

// Finds needle in haystack at character starts only, so the trail byte of one character and
// the lead byte of the next never make up a name.
bool ContainsAtCharacterStart(const char* haystack, const char* needle) {
  const size_t n = std::strlen(needle);
  for (const char* p = haystack; *p; p = SjisNextChar(p)) {
    if (std::strncmp(p, needle, n) == 0) return true;
  }
  return n == 0;
}

}  // namespace

void ClearSettingsBlock() {
  SettingsBlock& s = gSettings;
  ScriptNamesGuard guard(gScriptNamesMutex);
  std::memset(s.StartScriptName, 0, sizeof s.StartScriptName);
  std::memset(s.ResourcePathPrefix, 0, sizeof s.ResourcePathPrefix);
  std::memset(s.SaveFolder, 0, sizeof s.SaveFolder);
  std::memset(s.MenuScriptName, 0, sizeof s.MenuScriptName);
  std::memset(s.SaveScriptName, 0, sizeof s.SaveScriptName);
  std::memset(s.LoadScriptName, 0, sizeof s.LoadScriptName);
  std::memset(s.ConfigScriptName, 0, sizeof s.ConfigScriptName);
  std::memset(s.ReturnScriptName, 0, sizeof s.ReturnScriptName);
  std::memset(s.CloseScriptName, 0, sizeof s.CloseScriptName);
  std::memset(s.ResetScriptName, 0, sizeof s.ResetScriptName);
  std::memset(s.ShortcutScripts, 0, sizeof s.ShortcutScripts);
  std::memset(s.ProductBrand, 0, sizeof s.ProductBrand);
  std::memset(s.ProductName, 0, sizeof s.ProductName);
  std::memset(s.ProductVersion, 0, sizeof s.ProductVersion);
  std::memset(s.ProductCode, 0, sizeof s.ProductCode);
  std::memset(s.FontFace, 0, sizeof s.FontFace);
  s.FontSize = 0;
  s.FontInnerColor = 0;
  s.FontOutlineColor = 0;
  s.FontOutlineMask = 0;
  s.FontWeight = 0;
  s.VoiceOn = 0;
  s.SeOn = 0;
  s.BgmOn = 0;
  s.VoiceVolume = 0;
  s.SeVolume = 0;
  s.BgmVolume = 0;
  s.VoiceEnableAnother = 0;
  std::memset(s.VoiceAllNames, 0, sizeof s.VoiceAllNames);
  std::memset(s.VoiceEnableList, 0, sizeof s.VoiceEnableList);
}

int LoadSystemIni() {
  std::string bytes;
  if (!ReadWholeFile("system/System.ini", &bytes)) return ApplySystemIniText(nullptr, 0);
  return ApplySystemIniText(bytes.data(), bytes.size());
}

int ApplySystemIniText(const char* text, size_t size) {
  const IniFile ini{text, text ? size : 0};
  // A restart from the running game keeps what the file does not set again (shortcuts, the
  // start script).
  if (gSystem.PreviousEngineState.load() != StateRunning) ClearSettingsBlock();
  {
    ScriptNamesGuard guard(gScriptNamesMutex);
    std::memset(gSettings.ResourcePathPrefix, 0, sizeof gSettings.ResourcePathPrefix);
    PublishSearchPathsLocked();
  }
  ReadProductSection(ini);
  ReadSaveSection(ini);
  // The common value file lies in the save folder, and the sound and voice sections below
  // read the values it restores.
  SystemVariableSources sources = GetSystemVariableSources();
  sources.saveFolder = CurrentSaveFolder;
  SetSystemVariableSources(sources);
  SetValueFilesSaveFolder(gSettings.SaveFolder);
  InstallValueFiles();
  if (!InitVariables()) return 0;
  ReadScriptSection(ini);
  ReadFontSection(ini);
  ReadSoundSection(ini);
  ReadVoiceSection(ini);
  return 1;
}

int ReadProductSection(const IniFile& ini) {
  IniValue value;
  if (ReadText(ini, kProductSection, "bland", value)) CopyTextField(gSettings.ProductBrand, value);
  if (ReadText(ini, kProductSection, "name", value)) CopyTextField(gSettings.ProductName, value);
  if (ReadText(ini, kProductSection, "version", value)) CopyTextField(gSettings.ProductVersion, value);
  if (ReadText(ini, kProductSection, "code", value)) CopyTextField(gSettings.ProductCode, value);
  return 1;
}

int BuildSaveFolderPath(const char* dataFolder, const char* brand, const char* name,
                        const char* version, char* output, size_t outputSize, bool allPartsNeeded) {
  if (!output || outputSize == 0) return 0;
  const char* parts[] = {brand, name, version};
  bool usable = dataFolder && *dataFolder;
  std::string path;
  if (usable) path = dataFolder;
  for (const char* part : parts) {
    if (part && *part) {
      path += '\\';
      path += SafeFolderPart(part);
    } else if (allPartsNeeded) {
      usable = false;
    }
  }
  // A path cut to fit would name some other folder; the game folder is the safe place then.
  if (!usable || path.size() >= outputSize || path.size() >= ScriptNameSize) {
    CopyTextBounded(output, outputSize, kGameFolderSave);
    return 0;
  }
  CopyTextBounded(output, outputSize, path.c_str());
  return 1;
}

// This platform is never one of the old systems that kept saves in a "path" from the file, so
// the folder comes from the user's application-data folder, or is ".\save" without a full
// product identity. Either one that cannot be made gives way to the documents folder.
int ReadSaveSection(const IniFile& ini) {
  SettingsBlock& s = gSettings;
  IniValue value;
  if (ReadText(ini, kSaveSection, "enable", value)) gSystem.SaveEnabled = IsTrueWord(value) ? 1 : 0;
  std::memset(s.SaveFolder, 0, sizeof s.SaveFolder);
  const std::string appData = plat::ApplicationDataFolder();
  BuildSaveFolderPath(appData.c_str(), s.ProductBrand, s.ProductName, s.ProductVersion, s.SaveFolder,
                      sizeof s.SaveFolder);
  PublishSearchPaths();
  if (!EnsureSaveFolders(0)) {
    const std::string documents = plat::DocumentsFolder();
    BuildSaveFolderPath(documents.c_str(), s.ProductBrand, s.ProductName, s.ProductVersion, s.SaveFolder,
                        sizeof s.SaveFolder, false);
    PublishSearchPaths();
  }
  SetTextVariable("#SYSTEM_save_path", s.SaveFolder);
  EnsureSaveFolders(0);
  return 1;
}

int EnsureSaveFolders(int slot) { return MakeSaveFolders(gSettings.SaveFolder, slot); }

int MakeSaveFolders(const char* folder, int slot) {
  // An empty folder would put "common" and "images" at the file-system root.
  if (!folder || !*folder || slot < 0) return 0;
  const std::string base(folder);
  if (!plat::MakeFolders(base.c_str())) return 0;
  if (!plat::MakeFolders((base + "\\common").c_str())) return 0;
  if (!plat::MakeFolders((base + "\\images").c_str())) return 0;
  if (slot > 0) {
    std::string number = std::to_string(slot);
    if (number.size() < 4) number.insert(0, 4 - number.size(), '0');
    if (!plat::MakeFolders((base + '\\' + number).c_str())) return 0;
  }
  return 1;
}

int ReadScriptSection(const IniFile& ini) {
  struct Entry {
    const char* key;
    char (*field)[ScriptNameSize];
  };
  SettingsBlock& s = gSettings;
  const Entry entries[] = {
      {"menu", &s.MenuScriptName},     {"save", &s.SaveScriptName},   {"load", &s.LoadScriptName},
      {"config", &s.ConfigScriptName}, {"back", &s.ReturnScriptName}, {"close", &s.CloseScriptName},
      {"reset", &s.ResetScriptName},
  };
  IniValue value;
  for (const Entry& e : entries) {
    if (!ReadText(ini, kScriptSection, e.key, value)) continue;
    // A script that cannot be found, or whose name does not fit, stays switched off.
    const bool found = std::strlen(value) < ScriptNameSize && ReadWholeFile(value, nullptr);
    ScriptNamesGuard guard(gScriptNamesMutex);
    std::memset(*e.field, 0, sizeof *e.field);
    if (found) CopyTextField(*e.field, value);
  }
  if (ReadText(ini, kScriptSection, "start", value) && std::strlen(value) < ScriptNameSize) {
    ScriptNamesGuard guard(gScriptNamesMutex);
    if (!s.StartScriptName[0]) CopyTextField(s.StartScriptName, value);
  }
  return 1;
}

int ReadFontSection(const IniFile& ini) {
  IniValue face;
  if (!ReadText(ini, kFontSection, "face", face)) CopyTextField(face, kDefaultFontFace);
  const int32_t size = ReadNumber(ini, kFontSection, "size", 16);
  const int32_t weight = ReadNumber(ini, kFontSection, "weight", 400);
  IniValue colour;
  uint32_t inner = 0xFFFFFF;
  uint32_t outline = 0;
  if (ReadText(ini, kFontSection, "inline", colour)) inner = ColourOf(colour);
  if (ReadText(ini, kFontSection, "outline", colour)) outline = ColourOf(colour);
  return SetFontSettings(face, size, inner, outline, weight, 0);
}

int ReadSoundSection(const IniFile& ini) {
  SettingsBlock& s = gSettings;
  struct Group {
    const char* switchName;
    AtomicU32* on;
  };
  const Group switches[] = {
      {"#SYSTEM_sound_bgm", &s.BgmOn}, {"#SYSTEM_sound_se", &s.SeOn}, {"#SYSTEM_sound_voice", &s.VoiceOn}};
  for (const Group& g : switches) {
    double n = 1;
    if (!GetNumberVariable(g.switchName, &n)) SetNumberVariable(g.switchName, 1);
    *g.on = static_cast<uint32_t>(TruncToInt32(n));
  }
  struct Volume {
    const char* key;
    const char* defaultName;
    const char* name;
    AtomicI32* volume;
  };
  const Volume volumes[] = {
      {"bgm_volume", "#SYSTEM_sound_volume_bgm_default", "#SYSTEM_sound_volume_bgm", &s.BgmVolume},
      {"se_volume", "#SYSTEM_sound_volume_se_default", "#SYSTEM_sound_volume_se", &s.SeVolume},
      {"voice_volume", "#SYSTEM_sound_volume_voice_default", "#SYSTEM_sound_volume_voice", &s.VoiceVolume},
  };
  for (const Volume& g : volumes) {
    const int32_t v = ClampVolume(ReadNumber(ini, kSoundSection, g.key, MaxVolume));
    SetNumberVariable(g.defaultName, v);
    // A volume the player chose, kept in the common value file, wins over the file's.
    double n = v;
    if (!GetNumberVariable(g.name, &n)) SetNumberVariable(g.name, v);
    *g.volume = ClampVolume(TruncToInt32(n));
  }
  return 1;
}

int ReadVoiceSection(const IniFile& ini) {
  SettingsBlock& s = gSettings;
  IniValue names;
  ReadText(ini, kVoiceSection, "all_name", names);  // empty when missing
  CopyTextField(s.VoiceAllNames, names);
  CopyTextField(s.VoiceEnableList, names);
  char list[kVariableTextSize];
  if (GetVariableText("#SYSTEM_voice_enable_list", list, sizeof list)) {
    CopyTextField(s.VoiceEnableList, list);
  } else {
    SetTextVariable("#SYSTEM_voice_enable_list", s.VoiceAllNames);
  }
  double another = 1;
  if (!GetNumberVariable("#SYSTEM_voice_enable_another", &another)) SetNumberVariable("#SYSTEM_voice_enable_another", 1);
  s.VoiceEnableAnother = static_cast<uint32_t>(TruncToInt32(another));
  return 1;
}

int SetFontSettings(const char* face, int32_t size, uint32_t innerColor, uint32_t outlineColor,
                    int32_t weight, uint32_t outlineMask) {
  SettingsBlock& s = gSettings;
  std::memset(s.FontFace, 0, sizeof s.FontFace);
  CopyTextField(s.FontFace, face);
  s.FontSize = size;
  s.FontInnerColor = innerColor;
  s.FontOutlineColor = outlineColor;
  s.FontWeight = weight;
  s.FontOutlineMask = outlineMask;
  return 1;
}

int SetResourcePathPrefix(const char* text) {
  if (!text || std::strlen(text) >= sizeof gSettings.ResourcePathPrefix) return 0;
  ScriptNamesGuard guard(gScriptNamesMutex);
  std::memset(gSettings.ResourcePathPrefix, 0, sizeof gSettings.ResourcePathPrefix);
  CopyTextField(gSettings.ResourcePathPrefix, text);
  PublishSearchPathsLocked();
  return 1;
}

int SetMenuScript(const char* name) { return SetScriptName(gSettings.MenuScriptName, name); }
int SetSaveScript(const char* name) { return SetScriptName(gSettings.SaveScriptName, name); }
int SetLoadScript(const char* name) { return SetScriptName(gSettings.LoadScriptName, name); }
int SetConfigScript(const char* name) { return SetScriptName(gSettings.ConfigScriptName, name); }
int SetReturnScript(const char* name) { return SetScriptName(gSettings.ReturnScriptName, name); }
int SetCloseScript(const char* name) { return SetScriptName(gSettings.CloseScriptName, name); }
int SetResetScript(const char* name) { return SetScriptName(gSettings.ResetScriptName, name); }

int SetShortcutScript(char letter, const char* name) {
  const int i = LetterIndex(letter);
  if (i < 0) return 0;
  return SetScriptName(gSettings.ShortcutScripts[i], name);
}

int GetShortcutScript(char letter, char* out, size_t capacity) {
  const int i = LetterIndex(letter);
  return CopyScriptName(i < 0 ? nullptr : gSettings.ShortcutScripts[i], out, capacity);
}

int GetScriptName(ScriptNameId which, char* out, size_t capacity) {
  const SettingsBlock& s = gSettings;
  const char* field = nullptr;
  switch (which) {
    case ScriptNameStart: field = s.StartScriptName; break;
    case ScriptNameMenu: field = s.MenuScriptName; break;
    case ScriptNameSave: field = s.SaveScriptName; break;
    case ScriptNameLoad: field = s.LoadScriptName; break;
    case ScriptNameConfig: field = s.ConfigScriptName; break;
    case ScriptNameReturn: field = s.ReturnScriptName; break;
    case ScriptNameClose: field = s.CloseScriptName; break;
    case ScriptNameReset: field = s.ResetScriptName; break;
  }
  return CopyScriptName(field, out, capacity);
}

int GetResourcePathPrefix(char* out, size_t capacity) {
  return CopyScriptName(gSettings.ResourcePathPrefix, out, capacity);
}

int IsCharacterVoiceEnabled(const char* name) {
  const SettingsBlock& s = gSettings;
  if (!name) name = "";
  if (!ContainsAtCharacterStart(s.VoiceAllNames, name)) return s.VoiceEnableAnother.load() ? 1 : 0;
  return ContainsAtCharacterStart(s.VoiceEnableList, name) ? 1 : 0;
}
