// The load screen until it exists, and the check for a start script's "main" block.
#include <cstring>

#include "foundation/engine_state.h"
#include "foundation/system_block.h"
#include "foundation/sjis_text.h"
#include "script/script_vm.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool WordAt(const char* p, const char* end, const char* word) {
  const size_t n = std::strlen(word);
  return static_cast<size_t>(end - p) >= n && std::memcmp(p, word, n) == 0;
}

}  // namespace

bool ScriptHasMainBlock(const char* text, unsigned size) {
  const char* p = text;
  const char* end = text + size;
  while (p < end) {
    const char* before = p;
    if (end - p >= 2 && p[0] == '/' && (p[1] == '/' || p[1] == '*')) {
      SkipComment(&p);
      if (p == before) ++p;
      continue;
    }
    for (const char* kind : {"chapter", "scene"}) {
      if ((p == text || IsBlank(p[-1]) || p[-1] == '}') && WordAt(p, end, kind)) {
        const char* q = p + std::strlen(kind);
        if (q >= end || !IsBlank(*q)) continue;
        while (q < end && IsBlank(*q)) ++q;
        if (WordAt(q, end, "main")) {
          q += 4;
          while (q < end && IsBlank(*q)) ++q;
          if (q < end && *q == '{') return true;
        }
      }
    }
    // Stepping bounded by the end: a NUL inside the script is passed over like any byte.
    p = SjisNextCharWithin(p, end);
  }
  return false;
}

void RunLoadScreen() {
  // Without the script engine there is no slot to restore: the game goes on running.
  SetEngineState(StateRunning);
}
