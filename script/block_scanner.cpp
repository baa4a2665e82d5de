#include "script/block_scanner.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "foundation/bounded_text.h"
#include "foundation/sjis_text.h"
#include "foundation/system_block.h"
#include "script/read_history.h"
#include "script/variables.h"

namespace {

constexpr char kSectionMark = 0x10;  // a blank the read-text history turns into a read LF
constexpr int kMaxBlockNesting = 256;

thread_local int gNestingDepth = 0;
struct NestingLevel {
  NestingLevel() { ++gNestingDepth; }
  ~NestingLevel() { --gNestingDepth; }
};

struct BlockKeyword {
  const char* word;
  size_t length;
  uint32_t kind;
};
constexpr BlockKeyword kBlockKeywords[] = {
    {"chapter", 7, BlockChapter},
    {"scene", 5, BlockScene},
    {"cut", 3, BlockCut},
    {"function", 8, BlockFunction},
};

bool IsBlankAt(const char* p) { return SjisBlankWidth(p) > 0; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The first character c at or behind p (stepping over two-byte characters, whose trail byte
// may equal c), or null.
char* FindCharacter(char* p, char c) {
  while (*p && *p != c) p = SjisNextChar(p);
  return *p ? p : nullptr;
}

char* SkipBlanks(char* p) {
  while (int width = SjisBlankWidth(p)) p += width;
  return p;
}

// The kind of the block header at p (a keyword followed by a blank), or 0. "chapter" makes a
// block only in the context's main file.
uint32_t HeaderKindAt(const char* p, int fileSlot, size_t* keywordLength) {
  for (const BlockKeyword& k : kBlockKeywords) {
    if (std::strncmp(p, k.word, k.length) != 0 || !IsBlankAt(p + k.length)) continue;
    if (k.kind == BlockChapter && fileSlot != 0) return 0;
    *keywordLength = k.length;
    return k.kind;
  }
  return 0;
}

// The bytes of the body from bodyStart that a walk may visit: up to margin bytes before the
// closing brace. Short bodies give 0, never a position before the body.
ptrdiff_t WalkLimit(const ScriptFrame* frame, const char* closingBrace, ptrdiff_t margin) {
  const ptrdiff_t span = closingBrace - frame->bodyStart;
  return span > margin ? span - margin : 0;
}

int FreeSkipRegion(const ScriptFrame* frame) {
  int i = 0;
  while (i < kSkipRegionCount && frame->skipStarts[i]) ++i;
  return i < kSkipRegionCount ? i : -1;
}

// "<PRE" with the letters in either case.
bool SectionOpensAt(const char* p) {
  return p[0] == '<' && (p[1] == 'P' || p[1] == 'p') && (p[2] == 'R' || p[2] == 'r') && (p[3] == 'E' || p[3] == 'e');
}
// "</PRE>" with the letters in either case.
bool SectionEndsAt(const char* p) {
  return p[0] == '<' && p[1] == '/' && (p[2] == 'P' || p[2] == 'p') && (p[3] == 'R' || p[3] == 'r') &&
         (p[4] == 'E' || p[4] == 'e') && p[5] == '>';
}

// Copies the text from start up to end into a fixed field (cut to fit, never inside a
// two-byte character).
template <size_t N>
void CopyRun(char (&field)[N], const char* start, const char* end) {
  CopyTextBoundedN(field, N, start, static_cast<size_t>(end - start));
}

// Only "//" and "/*" comments: at a line end the callers look for headers instead.
bool SkipCommentAt(char** p) {
  if ((*p)[0] != '/' || ((*p)[1] != '/' && (*p)[1] != '*')) return false;
  return SkipComment(p) != 0;
}

char* ScanBlockHeader(ScriptContext* context, int fileSlot, uint32_t kind, char* keyword, size_t keywordLength);

// The walk shared by the block scan and the nested-block scan: quotes, blanks, comments and
// headers. A header found at a position visited before limit (null: the NUL) is scanned as a
// block; for a nested walk (frame set) it also becomes a skip region of the frame. 1, or 0
// when a block fails.
int WalkForHeaders(ScriptContext* context, int fileSlot, ScriptFrame* frame, char* p, ptrdiff_t limit) {
  char* const start = p;
  bool inQuotes = false;
  while (*p && (limit < 0 || p - start < limit)) {
    if (*p == '"') {
      inQuotes = !inQuotes;
      ++p;
      continue;
    }
    if (const int width = SjisBlankWidth(p)) {
      char* keyword = p + width;
      size_t length = 0;
      const uint32_t kind = inQuotes ? 0 : HeaderKindAt(keyword, fileSlot, &length);
      if (!kind) {
        p += width;
        continue;
      }
      if (frame) {
        const int region = FreeSkipRegion(frame);
        char* close = FindClosingBrace(keyword);
        if (region < 0 || !close) return 0;
        frame->skipStarts[region] = keyword;
        frame->skipContinues[region] = close;
      }
      char* close = ScanBlockHeader(context, fileSlot, kind, keyword, length);
      if (!close) return 0;
      p = close;
      continue;
    }
    char* after = p;
    if (!inQuotes && SkipCommentAt(&after)) {
      // Go on at the comment's last byte, so a header right behind a line comment is found.
      p = after - 1 > p ? after - 1 : p + 1;
      continue;
    }
    p = SjisNextChar(p);
  }
  return 1;
}

// One block from its keyword: frame, name, parameters, body, nested blocks and text
// sections. The closing brace, or null when the block is malformed.
char* ScanBlockHeader(ScriptContext* context, int fileSlot, uint32_t kind, char* keyword, size_t keywordLength) {
  // Each nested block is scanned one call level deeper; a text nested past any sensible depth
  // fails instead of exhausting the thread's stack.
  if (gNestingDepth >= kMaxBlockNesting) return nullptr;
  NestingLevel level;
  ScriptFrame* frame = AllocFrame(context);
  if (!frame) return nullptr;
  frame->fileSlot = fileSlot;
  frame->kind = kind;
  char* p = SkipBlanks(keyword + keywordLength);
  if (!*p) return nullptr;
  char* name = p;
  while (*p && !IsBlankAt(p) && *p != '{' && !(kind == BlockFunction && *p == '(')) p = SjisNextChar(p);
  // A name longer than its field is cut to fit while the scan moves on to its end.
  CopyRun(frame->name, name, p);
  if (kind == BlockFunction) {
    p = ParseParameterList(frame, p);
    if (!p) return nullptr;
  }
  if (!FindBlockBody(frame, p)) return nullptr;
  if (!ScanNestedBlocks(context, frame, fileSlot) || !ScanPreSections(context, frame, fileSlot)) return nullptr;
  char* close = frame->bodyEnd;
  frame->bodyEnd = close - 1;
  frame->scope[0] = '\0';
  return close;
}

MarkupRecord* AppendMarkupRecord(ScriptFrame* frame) {
  MarkupRecord* record = new (std::nothrow) MarkupRecord();
  if (!record) return nullptr;
  if (!frame->markups) {
    frame->markups = record;
  } else {
    MarkupRecord* last = frame->markups;
    while (last->next) last = last->next;
    last->next = record;
    record->previous = last;
  }
  return record;
}

// One "[tag] body" record from its "[" up to the next "[", the closing tag, the limit or the
// NUL (body end: the byte before the "[", or before the closing tag's "/"); returns where the
// section walk goes on, or null when an anonymous block fails.
char* ScanMarkupRecord(ScriptContext* context, ScriptFrame* frame, int fileSlot, uint32_t section,
                       const char* sectionName, char* p, const char* limit) {
  p = SkipBlanks(p + 1);
  MarkupRecord* record = AppendMarkupRecord(frame);
  if (!record) return nullptr;
  record->sectionIndex = section;
  CopyTextField(record->sectionName, sectionName);
  char* tag = p;
  while (*p && *p != ']' && !IsBlankAt(p)) p = SjisNextChar(p);
  CopyRun(record->tag, tag, p);
  if (*p == ']') ++p;
  // Single-byte blanks only: a full-width space ends the run.
  while (*p == ' ' || *p == '\t' || IsLineEnd(*p)) *p++ = kSectionMark;
  record->bodyStart = p;
  record->bodyEnd = p - 1;  // empty until the body's end is found
  bool innerSection = false;
  while (*p && p < limit && *p != '[') {
    if (SectionEndsAt(p)) {
      if (!innerSection) {
        record->bodyEnd = p;  // the byte before the closing tag's "/"
        return p;
      }
      innerSection = false;
      p += 6;
    } else if (SectionOpensAt(p)) {
      innerSection = !innerSection;
      p = SkipBlanks(p + 4);
    } else if (*p == '{') {
      char* close = AddAnonymousBlock(p, context, fileSlot);
      if (!close) return nullptr;
      p = close + 1;
    } else {
      p = SjisNextChar(p);
    }
  }
  record->bodyEnd = p - 1;
  return p;
}

}  // namespace

char* ParseParameterList(ScriptFrame* frame, char* position) {
  if (!frame || !position) return nullptr;
  char* p = FindCharacter(position, '(');
  if (!p) return nullptr;
  ++p;
  int count = 0;
  for (;;) {
    p = SkipBlanks(p);
    if (SkipCommentAt(&p)) p = SkipBlanks(p);
    if (*p == ')') break;
    if (!*p) return nullptr;
    // The table holds 16 parameters; a longer list is refused, not cut.
    if (count == kFrameParameterCount) return nullptr;
    FrameParameter& parameter = frame->parameters[count++];
    const bool text = *p == '"';
    parameter.kind = text ? ParameterText : ParameterNumber;
    if (text) ++p;
    char* name = p;
    while (*p && *p != ')' && *p != ',' && !(text && *p == '"')) p = SjisNextChar(p);
    CopyRun(parameter.name, name, p);
    if (text && *p == '"') {
      p = SkipBlanks(p + 1);
      while (*p && *p != ',' && *p != ')') p = SjisNextChar(p);
    }
    if (*p == ',') {
      ++p;
      continue;
    }
    if (*p == ')') break;
    return nullptr;
  }
  frame->parameterCount = count > 0 ? static_cast<uint32_t>(count - 1) : 0;
  return p;
}

int FindBlockBody(ScriptFrame* frame, char* position) {
  if (!frame || !position) return 0;
  char* open = FindCharacter(position, '{');
  if (!open) return 0;
  char* close = FindClosingBrace(open);
  if (!close) return 0;
  frame->bodyStart = frame->beginPoint = frame->cursor = frame->resumePoint = open + 1;
  frame->bodyEnd = close;
  // "begin:" and a blank, anywhere in the body, moves the begin point behind the label; the
  // search stops six bytes before the closing brace.
  constexpr size_t kLabelLength = 6;
  const ptrdiff_t searchable = close - open - static_cast<ptrdiff_t>(kLabelLength);
  for (char* p = open; p - open < searchable; p = SjisNextChar(p)) {
    if (std::strncmp(p, "begin:", kLabelLength) == 0 && IsBlankAt(p + kLabelLength)) {
      frame->beginPoint = p + kLabelLength;
      break;
    }
  }
  return 1;
}

int ScanNestedBlocks(ScriptContext* context, ScriptFrame* frame, int fileSlot) {
  if (!context || !frame || !frame->bodyStart) return 0;
  return WalkForHeaders(context, fileSlot, frame, frame->bodyStart, WalkLimit(frame, frame->bodyEnd, 10));
}

int ScanPreSections(ScriptContext* context, ScriptFrame* frame, int fileSlot) {
  if (!context || !frame || !frame->bodyStart) return 0;
  char* p = frame->bodyStart;
  const char* limit = p + WalkLimit(frame, frame->bodyEnd, 4);
  // The nested blocks' regions come first, in text order; the walk passes each start once.
  const int nested = FreeSkipRegion(frame) < 0 ? kSkipRegionCount : FreeSkipRegion(frame);
  int nextNested = 0;
  while (*p && p < limit) {
    while (nextNested < nested && frame->skipStarts[nextNested] < p) ++nextNested;
    if (nextNested < nested && frame->skipStarts[nextNested] == p) {
      p = frame->skipContinues[nextNested++];
      continue;
    }
    if (!SectionOpensAt(p)) {
      p = SjisNextChar(p);
      continue;
    }
    const int section = FreeSkipRegion(frame);
    if (section < 0) return 0;
    frame->skipStarts[section] = p;
    char* q = SkipBlanks(p + 4);
    char* name = q;
    while (*q && !IsBlankAt(q) && *q != '>') q = SjisNextChar(q);
    char sectionName[kSectionNameSize];
    CopyRun(sectionName, name, q);
    if (*q == '>') ++q;
    while (const int width = SjisBlankWidth(q)) {
      std::memset(q, kSectionMark, static_cast<size_t>(width));
      q += width;
    }
    char* closed = nullptr;
    while (*q && q < limit) {
      if (*q == '[') {
        q = ScanMarkupRecord(context, frame, fileSlot, static_cast<uint32_t>(section), sectionName, q, limit);
        if (!q) return 0;
      } else if (SectionEndsAt(q)) {
        closed = q + 6;
        break;
      } else if (!SkipCommentAt(&q)) {
        q = SjisNextChar(q);
      }
    }
    // A section without its closing tag inside the body fails the file.
    if (!closed) return 0;
    frame->skipContinues[section] = closed;
    p = closed;
  }
  return 1;
}

char* AddAnonymousBlock(char* position, ScriptContext* context, int fileSlot) {
  if (!position || !context) return nullptr;
  char* open = FindCharacter(position, '{');
  if (!open) return nullptr;
  char* close = FindClosingBrace(open);
  if (!close) return nullptr;
  ScriptFrame* frame = AllocFrame(context);
  if (!frame) return nullptr;
  frame->kind = BlockAnonymous;
  frame->fileSlot = fileSlot;
  // The serial id is unique to the frame, so no two anonymous blocks share a name.
  std::snprintf(frame->name, sizeof frame->name, "%u", frame->serialId);
  frame->bodyStart = frame->beginPoint = frame->cursor = frame->resumePoint = open + 1;
  for (;;) {
    char* q = close + 1;
    while (IsLineEnd(*q)) ++q;
    if (q == close + 1 || *q != '{') break;
    char* nextClose = FindClosingBrace(q);
    if (!nextClose) break;
    std::memset(close + 1, kSectionMark, static_cast<size_t>(q - (close + 1)));
    close = nextClose;
  }
  frame->bodyEnd = close - 1;
  frame->scope[0] = '\0';
  return close;
}

int ScanBlocks(ScriptContext* context, int fileSlot, char* text) {
  if (!context || !text || fileSlot < 0 || fileSlot >= kScriptFileSlots) return 0;
  if (!WalkForHeaders(context, fileSlot, nullptr, text, -1)) return 0;
  RegisterReadHistory(&context->files[fileSlot]);
  return 1;
}

int ForEachIncludeName(char* text, const std::function<void(const char* name)>& visit) {
  if (!text) return 0;
  constexpr size_t kDirectiveLength = 8;  // "#include"
  char* p = text;
  bool inQuotes = false;
  while (*p) {
    if (*p == '"') {
      inQuotes = !inQuotes;
      ++p;
      continue;
    }
    if (inQuotes) {
      p = SjisNextChar(p);
      continue;
    }
    if (std::strncmp(p, "#include", kDirectiveLength) == 0) {
      char* q = SkipBlanks(p + kDirectiveLength);
      if (!*q) return 0;
      if (*q == '"') ++q;
      char* name = q;
      while (*q && *q != '"') q = SjisNextChar(q);
      // A name too long for a path is skipped like a file that cannot be loaded, rather than
      // cut into the name of another file.
      const size_t length = static_cast<size_t>(q - name);
      if (length > 0 && length < kFilePathSize) {
        char file[kFilePathSize];
        CopyRun(file, name, q);
        visit(file);
      }
      if (!*q) return 1;
      p = q + 1;
      continue;
    }
    char* after = p;
    if (SkipComment(&after)) {
      p = after;
      continue;
    }
    p = SjisNextChar(p);
  }
  return 1;
}

int ScanIncludes(ScriptContext* context, char* text) {
  if (!context || !text) return 0;
  // A saved game brings every file it needs itself.
  if (gSystem.EngineState.load() == StateLoading) return 1;
  return ForEachIncludeName(text, [context](const char* name) {
    const int slot = LoadIncludeFile(name, context);
    if (slot >= 0) context->included[slot] = 1;
  });
}

int EnterPreSection(const MarkupRecord* records, uint32_t sectionIndex) {
  for (const MarkupRecord* r = records; r; r = r->next) {
    if (r->sectionIndex != sectionIndex) continue;
    char text[kMarkupTagSize + 1];
    text[0] = '@';
    CopyTextBounded(text + 1, sizeof text - 1, r->tag);
    SetVariableText("$SYSTEM_present_preprocess", r->sectionName);
    SetVariableText("$SYSTEM_present_text", text);
    return 1;
  }
  return 0;
}

void FreeMarkupRecords(ScriptFrame* frame) {
  if (!frame) return;
  MarkupRecord* record = frame->markups;
  while (record) {
    MarkupRecord* next = record->next;
    delete record;
    record = next;
  }
  frame->markups = nullptr;
}
