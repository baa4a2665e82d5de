// The program's string table: the fixed texts of message boxes, the game title and the main
// window's class name, looked up by their numbers. Texts are Shift-JIS. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t StringGameTitle = 103;
constexpr uint32_t StringNoSoundDevice = 104;
constexpr uint32_t StringNoHardwareInterpolation = 105;
constexpr uint32_t StringNoGraphicsDevice = 106;
constexpr uint32_t StringMainWindowClass = 109;
constexpr uint32_t StringQuitPrompt = 111;
constexpr uint32_t StringStopMoviePrompt = 112;
constexpr uint32_t StringCpuWarning = 122;

// The text of an id, or null when the table has none.
const char* FindStringText(uint32_t id);
// The loader the text routines read through (LoadStringText of foundation/sjis_text.h):
// copies the text into dest (bounded, never splitting a two-byte character, terminated) and
// returns 1, or 0 with dest emptied for an unknown id.
int LoadStringTableText(uint32_t id, char* dest, size_t capacity);
// Installs LoadStringTableText as the text routines' loader. Start-up; harmless to repeat.
void InstallStringTable();
