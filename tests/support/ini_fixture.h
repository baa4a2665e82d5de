// Builds settings texts for tests: sections and keys in order, CR LF line ends (or LF alone).
#pragma once

#include <string>

#include "foundation/system_ini.h"

// Section names of System.ini (Shift-JIS).
#define INI_PRODUCT "\x83\x76\x83\x8d\x83\x5f\x83\x4e\x83\x67"      // "プロダクト"
#define INI_SAVE "\x83\x5a\x81\x5b\x83\x75"                         // "セーブ"
#define INI_SCRIPT "\x83\x58\x83\x4e\x83\x8a\x83\x76\x83\x67"       // "スクリプト"
#define INI_FONT "\x83\x74\x83\x48\x83\x93\x83\x67"                 // "フォント"
#define INI_SOUND "\x83\x54\x83\x45\x83\x93\x83\x68"                // "サウンド"
#define INI_VOICE "\x83\x7b\x83\x43\x83\x58"                        // "ボイス"
#define INI_MENU "\x83\x81\x83\x6a\x83\x85\x81\x5b"                 // "メニュー"
#define INI_WINDOW "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45"       // "ウィンドウ"

// The settings' script names and resource path prefix, copied as any thread reads them.
inline std::string ScriptNameOf(ScriptNameId which) {
  char name[ScriptNameSize];
  GetScriptName(which, name, sizeof name);
  return name;
}
inline std::string ShortcutOf(char letter) {
  char name[ScriptNameSize];
  GetShortcutScript(letter, name, sizeof name);
  return name;
}
inline std::string ResourcePathPrefixOf() {
  char prefix[ScriptNameSize];
  GetResourcePathPrefix(prefix, sizeof prefix);
  return prefix;
}

class IniFixture {
 public:
  explicit IniFixture(bool crlf = true) : eol_(crlf ? "\r\n" : "\n") {}
  IniFixture& Section(const std::string& name) {
    text_ += "[" + name + "]" + eol_;
    return *this;
  }
  IniFixture& Key(const std::string& key, const std::string& value) {
    text_ += key + " = " + value + eol_;
    return *this;
  }
  IniFixture& Line(const std::string& line) {
    text_ += line + eol_;
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  std::string eol_;
  std::string text_;
};
