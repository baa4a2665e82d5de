/*
 * Answers text lookups from one constant table, either as a pointer to the stored text or as a
 * bounded copy. LoadStringTableText builds on FindStringText, and InstallStringTable registers it
 * as the loader for the text routines.
 */
#include "resources/string_table.h"

#include "foundation/bounded_text.h"
#include "foundation/sjis_text.h"

namespace {

struct StringEntry {
  uint32_t id;
  const char* text;
};

// A hex escape swallows every hex digit after it, so the Shift-JIS literals are closed and
// reopened before a plain C, F or B. A trail byte 0x5C is written as an escaped backslash.
const StringEntry kStrings[] = {
    {StringGameTitle, "Ashkelvar"},
    {StringNoSoundDevice,
     "Could not initialize DirectSound.\nPlease check the following.\n\n"
     ". Your sound device is not connected.\n"
     ". Your sound drvice driver is not functioning."},
    {StringNoHardwareInterpolation,
     "In your current machine environment, hardware interpolation is not possible."},
    {StringNoGraphicsDevice,
     "Could not create Direct3D Device.\nPlease check the following.\n\n"
     ". Display mode is not in full color.\n"
     ". Your graphics board is not DirectX 9.0c compatible.\n"
     ". Your graphics driver is out of date, or malfunctioning."},
    {StringMainWindowClass, "T2System"},
    {StringQuitPrompt, "Quit Ashkelvar now?"},
    {StringStopMoviePrompt, "Halt the currently playing movie?"},
    {StringCpuWarning,
    // このプログラムを実行するために必要なCPU拡張機能についての対応状況を確認できませんでした。
    "\x82\xB1\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xF0\x8E\xC0\x8Ds\x82\xB7\x82\xE9\x82\xBD\x82\xDF\x82\xC9\x95K\x97v\x82\xC8" "CPU\x8Ag\x92\xA3\x8B@\x94\\\x82\xC9\x82\xC2\x82\xA2\x82\xC4\x82\xCC\x91\xCE\x89\x9E\x8F\xF3\x8B\xB5\x82\xF0\x8Am\x94" "F\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B\x0A"
    // このプログラムはご使用になられている環境では正常に動作しない可能性があります。
    "\x82\xB1\x82\xCC\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xCD\x82\xB2\x8Eg\x97p\x82\xC9\x82\xC8\x82\xE7\x82\xEA\x82\xC4\x82\xA2\x82\xE9\x8A\xC2\x8B\xAB\x82\xC5\x82\xCD\x90\xB3\x8F\xED\x82\xC9\x93\xAE\x8D\xEC\x82\xB5\x82\xC8\x82\xA2\x89\xC2\x94\\\x90\xAB\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81" "B\x0A"
    // プログラムを停止しますか？
    "\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xF0\x92\xE2\x8E~\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81H"},
};

}  // namespace

// The first match wins if an id is repeated. The result points at a string literal: it stays valid
// for the whole run and must not be freed.
const char* FindStringText(uint32_t id) {
  for (const StringEntry& e : kStrings) {
    if (e.id == id) return e.text;
  }
  return nullptr;
}

// With no buffer or zero capacity nothing is written, since not even the terminator would fit. A
// result of 1 means the id was found, not that the whole text fitted.
int LoadStringTableText(uint32_t id, char* dest, size_t capacity) {
  if (!dest || capacity == 0) return 0;
  const char* text = FindStringText(id);
  if (!text) {
    dest[0] = 0;
    return 0;
  }
  CopyTextBounded(dest, capacity, text);
  return 1;
}

void InstallStringTable() { SetStringTableLoader(LoadStringTableText); }
