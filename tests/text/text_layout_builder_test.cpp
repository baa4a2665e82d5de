/*
 * Runs marked-up text through the text and message builders and compares what they store with
 * expected strings, sizes and positions. The fixture's two helpers build a layout on a fresh
 * canvas, a printer turns the filled slots into one string, and the tests compare that string or
 * read the layout directly. The measuring functions are checked on their own and then against
 * layouts of generated texts, where the measured size must hold what the builder places. The
 * figures rest on the fake font, in which an 'A' of size 16 advances 8 pixels in a cell 16 high.
 */
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/cpu_image.h"
#include "foundation/file_object.h"
#include "graphics/sprite.h"
#include "script/read_history.h"
#include "script/variables.h"
#include "tests/text/text_fixture.h"
#include "text/text_layout.h"
#include "text/text_layout_builder.h"
#include "text/text_services.h"
#include "text/text_settings.h"

namespace {

// One line per slot that holds anything: code and sprite position, then the markers.
std::string Dump(const TextLayout& l, const char* text) {
  std::string out;
  char buffer[96];
  for (int32_t i = 0; i < TextCapacity; ++i) {
    std::string slot;
    const TextCharRecord& c = l.chars[i];
    // A slot with a code but no sprite prints the code alone. That is how a character that ended
    // the text shows up, such as "3: 41" in the case with four <BR> tags.
    if (c.sprite) {
      std::snprintf(buffer, sizeof buffer, " %X@%d,%d", c.code, c.sprite->x, c.sprite->y);
      slot += buffer;
    } else if (c.code) {
      std::snprintf(buffer, sizeof buffer, " %X", c.code);
      slot += buffer;
    }
    if (l.extraWait[i]) slot += " w" + std::to_string(l.extraWait[i]);
    // Any non-zero click wait is printed, but the number after it is the icon kind, not the wait's
    // own value.
    if (l.clickWait[i]) slot += " click" + std::to_string(l.iconKind[i]);
    if (l.pageClear[i]) slot += " clear";
    if (l.backlogNewRow[i]) slot += " row";
    // The marks are pointers and are printed as offsets, so text must be the start of the buffer
    // they point into. In "AB\r\n\r\nC" the mark on the second '\r' prints as r4.
    if (l.readMark[i]) slot += " r" + std::to_string(l.readMark[i] - text);
    if (l.inlineScript[i]) slot += " js" + std::to_string(l.inlineScript[i] - text);
    if (!slot.empty()) out += (out.empty() ? "" : " |") + std::to_string(i) + ":" + slot;
  }
  return out;
}

// Counts the slots that hold a sprite, which leaves out line ends, inline blocks and a character
// cut off before it got its glyph.
int32_t GlyphSlots(const TextLayout& l) {
  int32_t n = 0;
  for (const TextCharRecord& c : l.chars) n += c.sprite != nullptr;
  return n;
}

// Keeps the current layout together with the canvas and the script it was built from, because a
// layout still refers to them while a test examines it.
class LayoutBuilderTest : public FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    // These settings are globals which some tests change, so they are set again before each one.
    // With both character lists zeroed, no character is treated specially at a row end unless a
    // test fills the lists.
    RubyRate = 0.0f;
    TextMarginRow = 16;
    TextMarginLine = 0;
    std::memset(BadStartChars, 0, sizeof BadStartChars);
    std::memset(BadEndChars, 0, sizeof BadEndChars);
  }
  void TearDown() override {
    // The layout goes first, while its canvas, the glyph cache and the fake backend behind its
    // glyphs are still there; the base class empties the cache and changes the backend last.
    FreeTextLayout(&layout_);
    ReleaseSprite(&canvas_);
    FreeReadHistory();
    ResetTextSettingsForTests();
    FontFixture::TearDown();
  }

  TextLayout* Text(const std::string& text, int32_t width = 200, int32_t height = 100,
                   int32_t lineMargin = 0, int32_t rowMargin = 16) {
    // A test may call this several times. The previous layout is freed before the canvas it was
    // built on is released.
    FreeTextLayout(&layout_);
    ReleaseSprite(&canvas_);
    canvas_ = CreateBlankSprite(width, height, 0, 0);
    EXPECT_NE(canvas_, nullptr);
    text_ = text;
    layout_ = CreateTextLayout(text_.c_str(), lineMargin, rowMargin, canvas_);
    return layout_;
  }

  // Lays out the whole of script as a message of a registered script file.
  TextLayout* Message(const std::string& script, int32_t width = 200, int32_t height = 100,
                      int32_t lineMargin = 0, int32_t rowMargin = 16) {
    // The previous layout's marks point into script_, and the read history was registered with
    // file_, so both are dropped before script_ and file_ are overwritten.
    FreeTextLayout(&layout_);
    ReleaseSprite(&canvas_);
    FreeReadHistory();
    canvas_ = CreateBlankSprite(width, height, 0, 0);
    script_.assign(script.begin(), script.end());
    // The terminator is not part of the message: neither file_.size nor the end pointer passed to
    // the builder counts it.
    script_.push_back('\0');
    file_ = FileObject{};
    std::strcpy(file_.path, "layout_builder.s");
    file_.buffer = reinterpret_cast<uint8_t*>(script_.data());
    file_.size = uint32_t(script.size());
    if (!script.empty()) EXPECT_EQ(RegisterReadHistory(&file_), 1);
    // Starting from -1 lets a test tell a position the builder wrote, even 0, from one it never
    // touched.
    outX_ = outY_ = -1;
    layout_ = CreateMessageLayout(&file_, script_.data(), script_.data() + script.size(), &outX_,
                                  &outY_, lineMargin, rowMargin, width, height, canvas_);
    return layout_;
  }

  // A plain text layout owns its text, so offsets are taken from its textBase; a message layout
  // borrows script_, so its offsets are taken from there.
  std::string TextDump() { return layout_ ? Dump(*layout_, layout_->textBase) : "null"; }
  std::string MessageDump() { return layout_ ? Dump(*layout_, script_.data()) : "null"; }

  TextLayout* layout_ = nullptr;
  Sprite* canvas_ = nullptr;
  std::string text_;
  std::vector<char> script_;
  FileObject file_{};
  int32_t outX_ = -1;
  int32_t outY_ = -1;
};

// A text and the dump expected for it. A case that gives one number after the dump sets the width
// alone; the height stays 100.
struct DumpCase {
  const char* name;
  std::string text;
  std::string dump;
  int32_t width = 200;
  int32_t height = 100;
};

TEST_F(LayoutBuilderTest, CreateTextSlotDumps) {
  BadStartChars[0] = ')';
  BadStartChars[1] = ']';
  BadEndChars[0] = ']';
  // At width 24 a row takes two 8 pixel cells, because a third would end at 16 + 8 = 24 and
  // reaching the width breaks the row; a bad-start ')' may still hang there at x 17. Downwards the
  // limit is 100 - 16 - 16 = 68: rows start at 10, 26, 42 and 58, and the fourth cell would end at
  // 74, so its code is stored without a glyph. When a <BR> itself ends the text, the next
  // character leaves no code at all. Waits belong to the slot of the following character, so
  // "A,.B" puts 500 + 100 on B.
  const std::vector<DumpCase> cases = {
      {"two characters, first row below the ruby band", "AB", "0: 41@1,11 |1: 42@9,11"},
      {"a '.' waits 100 ms before the next character", "A.B", "0: 41@1,11 |1: 42@9,11 w100"},
      {"',' waits 500 ms; several add up", "A,.B", "0: 41@1,11 |1: 42@9,11 w600"},
      {"\"&.\" shows the '.'", "A&.B", "0: 41@1,11 |1: 2E@9,11 |2: 42@17,11"},
      {"inside PRE a '.' is shown", "<PRE>A.B</PRE>", "0: 41@1,11 |1: 2E@9,11 |2: 42@17,11"},
      {"two backslashes show one", "\\\\", "0: 5C@1,11"},
      {"three backslashes show two", "\\\\\\", "0: 5C@1,11 |1: 5C@9,11"},
      {"a backslash before '<' starts no tag", "\\<B>", "0: 3C@1,11 |1: 42@9,11 |2: 3E@17,11"},
      {"a horizontal face keeps '!' and '?' apart", "!?", "0: 21@1,11 |1: 3F@9,11"},
      {"a bad-start character hangs once, the next breaks", "AA))A",
       "0: 41@1,11 |1: 41@9,11 |2: 29@17,11 |3: 29@1,27 |4: 41@9,27", 24},
      {"a character in both lists breaks normally", "AA]", "0: 41@1,11 |1: 41@9,11 |2: 5D@1,27", 24},
      {"a cell reaching 100 - 16 - 16 ends the text", "A<BR>A<BR>A<BR>A<BR>A",
       "0: 41@1,11 |1: 41@1,27 |2: 41@1,43 |3: 41"},
      {"a <BR> whose row reaches the height ends the text", "A<BR><BR><BR><BR><BR>A",
       "0: 41@1,11", 200, 84},
      {"line ends and '{' are ordinary characters", "A\r\n{",
       "0: 41@1,11 |1: D@9,11 |2: A@17,11 |3: 7B@25,11"},
      {"<br> breaks, <Br> is a tag", "A<br>B<Br>C", "0: 41@1,11 |1: 42@1,27 |2: 43@9,27"},
  };
  for (const DumpCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Text(c.text, c.width, c.height), nullptr);
    EXPECT_EQ(TextDump(), c.dump);
    EXPECT_EQ(layout_->charIndex, 0);
    EXPECT_EQ(layout_->ownsText, 1u);
  }
}

TEST_F(LayoutBuilderTest, AVerticalFacePairsBangsAndQuestions) {
  // The '@' prefix selects the vertical form of a face. Here "!?" becomes one pair code in one
  // slot, so three characters give two glyphs, while the horizontal face above keeps two slots.
  UseDefaults("@Face", 16);
  ASSERT_NE(Text("!?A"), nullptr);
  EXPECT_EQ(layout_->chars[0].code, PairBangQuestion);
  EXPECT_NE(layout_->chars[0].sprite, nullptr);
  EXPECT_EQ(layout_->chars[1].code, uint32_t('A'));
  EXPECT_EQ(GlyphSlots(*layout_), 2);
}

TEST_F(LayoutBuilderTest, GlyphSpritesDropTheirGeometryAndTakeTheSlotColours) {
  ASSERT_NE(Text("A<FONT INCOLOR=#FF0000>B"), nullptr);
  EXPECT_EQ(layout_->chars[0].sprite->geometry, nullptr);
  // The colour is kept per slot: the tag affects the slots after it, and slot 0 keeps the default
  // white.
  EXPECT_EQ(layout_->colorAt[0], 0xFFFFFFu);
  EXPECT_EQ(layout_->colorAt[1], 0xFF0000u);
  EXPECT_EQ(layout_->release, FreeTextLayout);
}

TEST_F(LayoutBuilderTest, TextBeyondTheLastSlotIsCut) {
  // An 800 x 600 canvas has room for 99 cells in a row and 34 rows, 3366 in all, so the 3000
  // characters are stopped by the slots and not by the canvas.
  ASSERT_NE(Text(std::string(3000, 'A'), 800, 600), nullptr);
  EXPECT_EQ(GlyphSlots(*layout_), TextCapacity);
  // A message whose line ends, blocks and row breaks run past the last slot: nothing is
  // written beyond it (ASan watches the layout's arrays).
  std::string joined(1500, 'A');
  // Each joined line end uses up slots without making a glyph, so these fill the layout while the
  // glyph count stays at 1500. The tails "B" and "<CENTER>A" would raise the count if a slot were
  // left.
  for (int i = 0; i < 400; ++i) joined += "<!\n";
  for (const char* tail : {"{x}", "<BR>", "B", "\n\n", "<K>", ".", "<CENTER>A"}) {
    SCOPED_TRACE(tail);
    ASSERT_NE(Message(joined + tail, 800, 600), nullptr);
    EXPECT_EQ(GlyphSlots(*layout_), 1500);
  }
}

TEST_F(LayoutBuilderTest, MissingCanvasTextOrFontGivesNoLayout) {
  Sprite* canvas = CreateBlankSprite(40, 40, 0, 0);
  EXPECT_EQ(CreateTextLayout("A", 0, 0, nullptr), nullptr);
  EXPECT_EQ(CreateTextLayout(nullptr, 0, 0, canvas), nullptr);
  EXPECT_EQ(CreateMessageLayout(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 40, 40, canvas), nullptr);
  // The failure count is far above what one character needs, so the font cannot be made. It goes
  // back to 0 so that later queries work again.
  plat::FailNextFontQueries(1 << 20);
  EXPECT_EQ(CreateTextLayout("A", 0, 0, canvas), nullptr) << "no default font";
  plat::FailNextFontQueries(0);
  ReleaseSprite(&canvas);
}

TEST_F(LayoutBuilderTest, AFailedGlyphMeasurementLeavesAZeroRecord) {
  // The font is made, then every glyph query fails: each character measures 0 wide.
  int32_t w = 0, h = 0;
  plat::FailNextFontQueries(1 << 20);
  EXPECT_EQ(MeasureText("AB<BR>C", &w, &h, 0, 0), 1);
  plat::FailNextFontQueries(0);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 10 + 16 + 32) << "zero-height cells; the second row starts at the row margin";
}

TEST_F(LayoutBuilderTest, MessageSlotDumps) {
  // In "AB\r\n\r\nC" the line ends at offsets 2, 3 and 4 take slots 2 to 4 for their read marks;
  // the last '\n' completes the page break, and C in slot 5 carries the click and the clear and
  // starts again at the top. In the inline block case js2 is the offset just after the brace, r10
  // is the line end, and B stays on the same row. A <BR> marks the next slot with "row", while a
  // break caused by the width does not. A lone dash sits one pixel after the pen, but the first of
  // two sits at 2, nearer to its neighbour at 17.
  const std::vector<DumpCase> cases = {
      {"an empty line is a page break with a page-icon click and a clear", "AB\r\n\r\nC",
       "0: 41@1,11 |1: 42@9,11 |2: row r2 |3: r3 |4: r4 |5: 43@1,11 click1 clear"},
      {"after <? the page break keeps the canvas", "A<?\r\n</I>\r\n\r\nB",
       "0: 41@1,11 |1: r3 |2: r3 |3: r4 |4: row r9 |5: r10 |6: r11 |7: 42@1,11 click1"},
      {"a trailing empty line ends with a page-icon click", "AB\r\n\r\n",
       "0: 41@1,11 |1: 42@9,11 |2: row r2 |3: r3 |4: r4 |5: click1"},
      {"a line of tags only counts as empty", "A\r\n<I>\r\nB",
       "0: 41@1,11 |1: row r1 |2: r2 |3: r6 |4: 42@1,11 click1 clear"},
      {"<! at a line end joins the next line", "A<!\r\nB", "0: 41@1,11 |1: r3 |2: r3 |3: r4 |4: 42@9,11"},
      {"a // comment at a line end joins too", "A// note\r\nB", "0: 41@1,11 |1: 42@9,11"},
      {"a /* */ comment vanishes", "A/* x /* y */ */B", "0: 41@1,11 |1: 42@9,11"},
      {"CENTER and its closing tag at the row end centre the row", "<CENTER>AB</CENTER>\r\nC",
       "0: 41@92,11 |1: 42@100,11 |2: row r19 |3: r20 |4: 43@1,27"},
      {"two full-width dashes join", "\x81\x5C\x81\x5C", "0: 815C@2,11 |1: 815C@17,11"},
      {"an inline block takes one slot without a glyph", "A{x = 1;}\r\nB",
       "0: 41@1,11 |1: r10 js2 |2: 42@9,11"},
      {"past the height the text goes on at the top", "A<BR>A<BR>A",
       "0: 41@1,11 |1: 41@1,27 row |2: 41@1,11 row", 200, 40},
      {"a row broken by width wraps to the top too", "AAAAA",
       "0: 41@1,11 |1: 41@9,11 |2: 41@1,27 |3: 41@9,27 |4: 41@1,11", 24, 40},
      {"'.' and ',' pause in messages too", "A.,B", "0: 41@1,11 |1: 42@9,11 w600"},
      {"the dash join needs the dash before", "A\x81\x5C", "0: 41@1,11 |1: 815C@9,11"},
  };
  for (const DumpCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Message(c.text, c.width, c.height), nullptr);
    EXPECT_EQ(MessageDump(), c.dump);
    EXPECT_EQ(layout_->ownsText, 0u);
    EXPECT_EQ(layout_->blit, BlitImage);
  }
}

TEST_F(LayoutBuilderTest, APageBreakMarksItsBlankLinesRead) {
  ASSERT_NE(Message("A\r\n\r\n\r\n\nB"), nullptr);
  // The offsets are A 0, '\r' 1, '\n' 2, '\r' 3, '\n' 4, '\r' 5, '\n' 6, '\n' 7. The break is
  // complete at 4, so 4 to 7 count as read as soon as the layout is built, while 3 waits for its
  // own mark.
  EXPECT_EQ(IsTextRead(&file_, 3), 0) << "the page break's own line end is a read mark";
  for (uint32_t offset : {4u, 5u, 6u, 7u}) EXPECT_EQ(IsTextRead(&file_, offset), 1) << offset;
}

TEST_F(LayoutBuilderTest, KeepReportsWhereTheTextEnded) {
  ASSERT_NE(Message("AB<?\r\n"), nullptr);
  // The reported position is the pen, not a sprite position: two cells of 8 give 16, and y leaves
  // out the 10 pixels above the first row.
  EXPECT_EQ(outX_, 16);
  EXPECT_EQ(outY_, 0);
  ASSERT_NE(Message("A<BR>AB<?>\n"), nullptr);
  EXPECT_EQ(outX_, 16);
  EXPECT_EQ(outY_, 16);
  ASSERT_NE(Message("AB<?"), nullptr) << "without a line end <? vanishes";
  EXPECT_EQ(outX_, 0);
  EXPECT_EQ(MessageDump(), "0: 41@1,11 |1: 42@9,11");
}

TEST_F(LayoutBuilderTest, AnInlineBlockWithoutItsBraceFailsTheMessage) {
  EXPECT_EQ(Message("A{x"), nullptr);
  // The starting values 5 and 6 show that a failed measurement leaves both outputs alone.
  int32_t w = 5, h = 6;
  EXPECT_EQ(MeasureMessage("A{x", "A{x" + 3, &w, &h, 0, 16, 200, 100), 0);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 6);
}

TEST_F(LayoutBuilderTest, SubstitutedTextHoldsNoScriptPositions) {
  // The value holds a page break and an inline block on purpose. Their positions lie in the
  // substituted text and not in the script, so no slot may keep a pointer to them.
  SetVariableText("$builder_value", "X\r\n\r\n{y}Z");
  ASSERT_NE(Message("A<VALUE NAME=$builder_value>B"), nullptr);
  int32_t glyphs = 0;
  for (int32_t i = 0; i < TextCapacity; ++i) {
    EXPECT_EQ(layout_->inlineScript[i], nullptr) << i;
    if (layout_->readMark[i]) {
      EXPECT_GE(layout_->readMark[i], script_.data()) << i;
      EXPECT_LT(layout_->readMark[i], script_.data() + script_.size()) << i;
    }
  }
  glyphs = GlyphSlots(*layout_);
  // The four glyphs are A, X, Z and B; the block inside the value shows nothing.
  EXPECT_EQ(glyphs, 4) << MessageDump();
}

TEST_F(LayoutBuilderTest, ClearTextCanvasEmptiesThePixels) {
  ASSERT_NE(Text("A"), nullptr);
  // The pixels are spoiled through the canvas and cleared through the layout, which shows that the
  // layout works on the canvas it was given.
  std::memset(canvas_->image->pixels, 0xAB, 16);
  ClearTextCanvas(layout_);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(canvas_->image->pixels[i], 0) << i;
  ClearTextCanvas(nullptr);
}

TEST_F(LayoutBuilderTest, MeasureTextSizesAndLimits) {
  int32_t w = -1, h = -1;
  // The last two arguments are width and height limits, and 0 means no limit. A measured text has
  // 32 spare pixels each way, and its height also includes the 10 above the first row.
  EXPECT_EQ(MeasureText("AB", &w, &h, 0, 0), 1);
  EXPECT_EQ(w, 16 + 32);
  EXPECT_EQ(h, 10 + 16 + 32);
  // Without a width limit only <BR> breaks rows; the second row starts at the row margin.
  EXPECT_EQ(MeasureText("AAAAAAAAAA<BR>A", &w, &h, 0, 20), 1);
  EXPECT_EQ(w, 80 + 32);
  EXPECT_EQ(h, 10 + 16 + 16 + 32);
  // A given width wraps; a height limit stops at a width break reaching it.
  EXPECT_EQ(MeasureText("AAAAAA", &w, &h, 24, 0), 1);
  EXPECT_EQ(w, 16 + 32);
  EXPECT_EQ(h, 10 + 16 * 3 + 32);
  // Rows break to tops of 16 and then 32, counted without the 10 above. The second break reaches
  // 30, so two rows are measured.
  EXPECT_EQ(MeasureText("AAAAAA", &w, &h, 24, 30), 1);
  EXPECT_EQ(h, 10 + 16 + 16 + 32) << "stops at the break whose row top reaches 30";

  // 2047 characters is the longest text accepted. The 7s set next must survive every refused call
  // below.
  EXPECT_EQ(MeasureText(std::string(2047, 'A').c_str(), &w, &h, 0, 0), 1);
  w = h = 7;
  EXPECT_EQ(MeasureText(std::string(2048, 'A').c_str(), &w, &h, 0, 0), 0);
  EXPECT_EQ(MeasureText("", &w, &h, 0, 0), 0);
  EXPECT_EQ(MeasureText(nullptr, &w, &h, 0, 0), 0);
  EXPECT_EQ(MeasureText("A", nullptr, &h, 0, 0), 0);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 7);
}

TEST_F(LayoutBuilderTest, MeasureMessageRaisesItsOutputs) {
  const std::string text = "\nAB\r\nC";
  int32_t w = 0, h = 0;
  ASSERT_EQ(MeasureMessage(text.data(), text.data() + text.size(), &w, &h, 0, 16, 200, 100), 1);
  EXPECT_EQ(w, 16 + 1);
  EXPECT_EQ(h, 10 + 16 + 16 + 1) << "the single line end at the start is skipped";
  // The outputs work as a running maximum: 100 is wider than the 17 measured and stays, while 5 is
  // raised to 43.
  w = 100;
  h = 5;
  ASSERT_EQ(MeasureMessage(text.data(), text.data() + text.size(), &w, &h, 0, 16, 200, 100), 1);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 43);
  EXPECT_EQ(MeasureMessage("", text.data(), &w, &h, 0, 16, 200, 100), 0);
  EXPECT_EQ(MeasureMessage(text.data(), nullptr, &w, &h, 0, 16, 200, 100), 0);
}

// Generated markup texts: the measured size holds the layout of the same text exactly.
std::string GeneratedText(std::mt19937& random, bool message) {
  // Two-byte characters, tags and escapes are whole pieces, so joining them at random never splits
  // one.
  static const std::vector<std::string> common = {
      "A", "B", "W", "\x82\xA0", "\x82\xA2", " ", "<BR>", ".", ",", "&.", "\\<", "\\\\",
      "<FONT SIZE=24>", "<FONT SIZE=20>", "</FONT>", "<I>", "</I>", "<PRE>", "</PRE>", "<NOSUCH>",
      "<WAIT=30>"};
  static const std::vector<std::string> messages = {"\r\n", "\n", "\r\n\r\n", "<!", "<?", "{x}",
                                                    "// c\r\n", "/* c */"};
  std::string text;
  const int pieces = 1 + int(random() % 40);
  for (int i = 0; i < pieces; ++i) {
    // For plain texts the && skips this draw, so the two kinds of text use up the random sequence
    // at different rates.
    const bool fromMessage = message && random() % 4 == 0;
    const auto& list = fromMessage ? messages : common;
    text += list[random() % list.size()];
  }
  // MeasureMessage skips a single line end at the start, so an 'A' in front keeps that special
  // case out of the comparison.
  if (message && (text[0] == '\r' || text[0] == '\n')) text.insert(0, "A");
  return text;
}

struct Extent {
  int32_t right = 0;   // pen position after the widest glyph
  int32_t bottom = 0;  // lowest cell bottom
  int32_t glyphs = 0;
};
Extent ExtentOf(const TextLayout& l) {
  Extent e;
  for (const TextCharRecord& c : l.chars) {
    if (!c.sprite) continue;
    ++e.glyphs;
    // Taking glyphX off the sprite position gives the pen, and the advance gives the pen after the
    // glyph. For B in "AB" that is 9 - 1 + 8 = 16.
    e.right = std::max(e.right, c.sprite->x - c.glyphX + c.advance);
    e.bottom = std::max(e.bottom, c.sprite->y - c.glyphY + c.cellHeight);
  }
  return e;
}

TEST_F(LayoutBuilderTest, MeasuredSizesHoldTheLayoutOfTheSameText) {
  // CreateText canvases take the row margin twice at the bottom: the 32 spare pixels of a
  // measured height hold it when it is below 16.
  TextMarginRow = 4;
  // The fixed seed and the plain remainders give the same texts on every platform. Both loops
  // share the generator, so changing the first loop also changes the message texts.
  std::mt19937 random(48);
  for (int round = 0; round < 150; ++round) {
    const std::string text = GeneratedText(random, false);
    SCOPED_TRACE(text);
    int32_t w = 0, h = 0;
    ASSERT_EQ(MeasureText(text.c_str(), &w, &h, 0, 0), 1);
    // On a canvas much larger than needed, then on the measured one: nothing is cut.
    ASSERT_NE(Text(text, 2000, 2000, 0, 4), nullptr);
    const Extent free = ExtentOf(*layout_);
    ASSERT_NE(Text(text, w, h, 0, 4), nullptr);
    const Extent fitted = ExtentOf(*layout_);
    // An equal glyph count shows that the measured canvas cut nothing off. The width must match
    // exactly, with its 32 spare pixels; the height only has to be enough.
    EXPECT_EQ(fitted.glyphs, free.glyphs);
    if (free.glyphs) EXPECT_EQ(free.right + 32, w);
    EXPECT_LE(fitted.bottom, h);
  }
  for (int round = 0; round < 150; ++round) {
    const std::string text = GeneratedText(random, true);
    SCOPED_TRACE(text);
    int32_t w = 0, h = 0;
    // The measurement gets the same margins, width and height as the layout, since rows wrap at
    // 200 in both. A message has 1 spare pixel where a plain text has 32.
    ASSERT_EQ(MeasureMessage(text.data(), text.data() + text.size(), &w, &h, 0, 16, 200, 2000), 1);
    ASSERT_NE(Message(text, 200, 2000), nullptr);
    const Extent e = ExtentOf(*layout_);
    if (e.glyphs) EXPECT_EQ(e.right + 1, w);
    EXPECT_LE(e.bottom + 1, h);
  }
}

}  // namespace
