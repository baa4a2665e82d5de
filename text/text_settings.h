// The text settings: the process-wide values that govern how message text is laid out and
// typed (the default interval per character, the gaps, the line-breaking lists and the ruby
// rate), read once per process from the "テキスト" section of "system/System.ini" and from
// the text system variables.
//
// Threads: LoadTextSettings runs on the main thread at the first game start, before any text
// object exists; the two lists are written only then. The words that scripts change later
// (the interval, the margins) are atomics, read by layouts and the typing display on other
// threads without a lock.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kTextCharListSize = 256;

extern std::atomic<uint32_t> TextInterval;        // ms per character before the text speed
extern std::atomic<uint32_t> TextSettingsLoaded;  // 1 once LoadTextSettings has run
extern std::atomic<int32_t> TextMarginLine;       // extra gap after every character's advance
extern std::atomic<int32_t> TextMarginRow;        // minimum row height
extern char BadStartChars[kTextCharListSize];     // characters that must not begin a row
extern char BadEndChars[kTextCharListSize];       // characters that must not end a row
// Ruby font height as a fraction of the base font height; 0: ruby glyphs of 10 pixels.
extern std::atomic<float> RubyRate;

// Reads the settings the first time in the process; later calls change nothing. 1.
int LoadTextSettings();
// Sets the interval and mirrors it into "$SYSTEM_text_interval". 0 for a negative value
// (nothing changes), else 1 (also when the variable cannot be made).
int SetTextInterval(int32_t milliseconds);
// 1 when the code (lead x 256 + trail, or a single byte) is in the list, else 0.
int IsBadStartChar(uint32_t code);
int IsBadEndChar(uint32_t code);
// The ruby font height for a base font height: RubyRate x height truncated, or 10 when the
// rate is 0.
int32_t RubyFontHeight(int32_t fontHeight);

// Tests only: back to the state before the first LoadTextSettings.
void ResetTextSettingsForTests();
