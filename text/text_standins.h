// Call records of the message-text stand-ins, for tests of code that calls into the text
// subsystem before it exists. Goes away with text_standins.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TextStandinLog {
  int openBacklogCalls = 0;
  int lastBacklogTrigger = 0;
  int openBacklogResult = 0;  // what OpenBacklog answers (tests set it)
  int backlogShown = 0;       // what InvalidateBacklogArea answers (tests set it)
  int textDisplayResult = 0;  // what UpdateTextDisplay answers (tests set it)
  int backlogSettingsResult = 0;  // what ApplyBacklogSettings answers (tests set it)
  int setWaitIconFramesCalls = 0;
  int lastWaitIconKind = 0;
  std::vector<uint32_t> lastText;  // the character codes since the last AppendLastText(0)
  int resetBacklogViewCalls = 0;
  // What AppendBacklogChar received: the codes, and for each voice mark "class|path".
  std::vector<uint32_t> backlogChars;
  std::vector<std::string> backlogVoices;
};
extern TextStandinLog gTextStandinLog;
