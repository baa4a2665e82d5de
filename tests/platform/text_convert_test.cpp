/*
 * Checks the conversion between CP932 and UTF-8 text, the lookup of single character codes and the
 * byte-limited prefix, and then that the system information texts are filled in. The conversion
 * tests each walk a table of rows and put the row's name in a SCOPED_TRACE, so a failure tells
 * which row broke. The row checks are EXPECT, not ASSERT, so one bad row does not hide the rows
 * after it.
 */
#include "platform/text_convert.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/system_info.h"

namespace {

struct Pair {
  const char* name;
  std::string sjis;
  std::string utf8;
};

// Texts that convert both ways unchanged. The CP932 rows differ from plain Shift-JIS.
TEST(TextConvert, RoundTrips) {
  // The trail byte 0x5C is also the ASCII backslash, so that row fails if bytes are looked at
  // without tracking lead bytes. For 0x81 0x60 CP932 gives U+FF5E, where plain Shift-JIS gives
  // U+301C.
  const Pair pairs[] = {
      {"ascii", "abc 123", "abc 123"},
      {"hiragana", "\x82\xA0", "\xE3\x81\x82"},                 // "あ"
      {"half-width katakana", "\xB1", "\xEF\xBD\xB1"},          // "ｱ"
      {"trail byte 0x5C", "\x95\x5C", "\xE8\xA1\xA8"},          // "表"
      {"CP932 wave dash", "\x81\x60", "\xEF\xBD\x9E"},          // "～"
      {"CP932 circled one", "\x87\x40", "\xE2\x91\xA0"},        // "①"
      {"full-width space", "\x81\x40", "\xE3\x80\x80"},
      {"empty", "", ""},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(plat::SjisToUtf8(p.sjis), p.utf8);
    EXPECT_EQ(plat::Utf8ToSjis(p.utf8), p.sjis);
  }
}

TEST(TextConvert, InvalidBytesAreReplacedNotDropped) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // A hex escape takes in every hex digit after it, so the literal is split before "b". In the
  // second row 0x20 cannot be a trail byte, so only 0x82 is replaced and the space survives.
  const Case fromSjis[] = {
      {"bad single byte", "a\xFF" "b", "a" + fffd + "b"},
      {"bad trail keeps the ASCII after it", "\x82 x", fffd + " x"},
      {"lead byte at the end", "ab\x82", "ab" + fffd},
  };
  for (const Case& c : fromSjis) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plat::SjisToUtf8(c.in), c.out);
  }
  // One "?" stands for a whole character or cut sequence, not for each of its bytes: F0 9F 98 80
  // gives one and E3 81 gives one, while FF FE, neither of which can start a character, gives two.
  const Case fromUtf8[] = {
      {"character without a CP932 form", "a\xC3\xA9" "b", "a?b"},          // "é"
      {"four-byte character", "\xF0\x9F\x98\x80!", "?!"},                  // an emoji
      {"stray continuation byte", "a\x80" "b", "a?b"},
      {"invalid byte", "\xFF\xFE", "??"},
      {"cut sequence at the end", "x\xE3\x81", "x?"},
      {"cut sequence before ASCII", "\xE3\x81z", "?z"},
  };
  for (const Case& c : fromUtf8) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plat::Utf8ToSjis(c.in), c.out);
  }
}

TEST(TextConvert, CharacterCodesBecomeUnicode) {
  struct Case {
    const char* name;
    uint32_t code;
    char32_t unicode;
  };
  // A two-byte code holds the lead byte above the trail byte. The low 16 bits of 0x218ABF are the
  // kanji row's code, so cutting the code to two bytes would wrongly find a character.
  const Case cases[] = {
      {"ASCII", 'A', U'A'},
      {"half-width katakana", 0xB1, U'\uFF71'},      // "ｱ"
      {"kanji", 0x8ABF, U'\u6F22'},                  // "漢"
      {"CP932 wave dash", 0x8160, U'\uFF5E'},        // "～"
      {"full-width space", 0x8140, U'\u3000'},
      {"lone lead byte", 0x81, U'\uFFFD'},
      {"trail byte that is none", 0x8120, U'\uFFFD'},
      {"not a lead byte", 0x4142, U'\uFFFD'},
      {"unassigned", 0x85A0, U'\uFFFD'},
      {"wider than two bytes", 0x218ABF, U'\uFFFD'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plat::SjisCodeToUnicode(c.code), c.unicode);
  }
}

TEST(TextConvert, PrefixesNeverSplitACharacter) {
  struct Case {
    const char* name;
    std::string text;
    size_t maxBytes;
    size_t length;
  };
  // With a limit of 3, "ab" plus a two-byte character stops at 2, because its trail byte would be
  // the fourth. A lead byte that ends the text has no partner to lose and counts as one byte.
  const Case cases[] = {
      {"fits", "abc", 5, 3},
      {"cut ASCII", "abcdef", 4, 4},
      {"two-byte character whole", "a\x8A\xBF", 3, 3},             // "a漢"
      {"two-byte character left out", "ab\x8A\xBF", 3, 2},
      {"half-width katakana is one byte", "\xB1\xB2\xB3", 2, 2},   // "ｱｲｳ"
      {"lone lead byte at the end", "ab\x81", 3, 3},
      {"nothing", "\x8A\xBF", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plat::SjisPrefixLength(c.text, c.maxBytes), c.length);
  }
}

TEST(SystemInfo, TextsAreNeverEmpty) {
  const plat::SystemInfoTexts t = plat::ReadSystemInfoTexts();
  EXPECT_FALSE(t.os.empty());
  EXPECT_FALSE(t.cpu.empty());
  EXPECT_FALSE(t.memory.empty());
  EXPECT_FALSE(t.video.empty());
  EXPECT_EQ(t.directX, "DirectX 9.0c");
  // Each fits the engine's 128-byte fields or is cut by the caller; none holds a NUL.
  for (const std::string* s : {&t.os, &t.cpu, &t.memory, &t.video}) {
    EXPECT_EQ(s->find('\0'), std::string::npos);
  }
}

}  // namespace
