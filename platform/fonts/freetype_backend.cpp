// The real font backend: fontconfig finds the face, FreeType renders it.
//
// Windows Japanese face names (in Shift-JIS as the games write them, in their English
// spellings, in any letter case and width) are matched through our own alias table to the IPA
// fonts and keep the Windows cell rule for such faces: the em is the cell height and the
// ascent is round(height x 220 / 256). Any other face is matched by fontconfig as named (in
// Japanese, so an unknown name falls to a Japanese face) and its ascent plus descent is
// scaled to the cell height. Bold and italic are synthesised when the face has none.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "platform/fonts/font_backend.h"

namespace plat::fonts {

struct OpenFace {
  FT_Face face = nullptr;
  bool bold = false;    // synthesised
  bool italic = false;  // synthesised
  // The face's vertical forms (glyph to glyph), read only for faces asked for with '@'.
  std::unordered_map<uint16_t, uint16_t> vertical;
};

namespace {

struct Alias {
  const char* name;  // as Normalised() leaves it
  const char* family;
};

// The Windows Japanese faces and the installed faces that stand in for them: proportional
// Gothic faces to IPAPGothic, fixed-pitch Gothic to IPAGothic, the Mincho pair likewise.
// Japanese spellings are UTF-8 here (the name is converted before it is looked up), in the
// form Normalised() gives them.
constexpr Alias kAliases[] = {
    {"mspゴシック", "IPAPGothic"},    // ＭＳ Ｐゴシック, the default face
    {"mspgothic", "IPAPGothic"},
    {"msゴシック", "IPAGothic"},      // ＭＳ ゴシック
    {"msgothic", "IPAGothic"},
    {"msp明朝", "IPAPMincho"},        // ＭＳ Ｐ明朝
    {"mspmincho", "IPAPMincho"},
    {"ms明朝", "IPAMincho"},          // ＭＳ 明朝
    {"msmincho", "IPAMincho"},
    {"msuigothic", "IPAPGothic"},     // ＭＳ ＵＩ Gothic
    {"メイリオ", "IPAPGothic"},
    {"meiryo", "IPAPGothic"},
    {"meiryoui", "IPAPGothic"},
    {"游ゴシック", "IPAPGothic"},
    {"yugothic", "IPAPGothic"},
    {"游明朝", "IPAPMincho"},
    {"yumincho", "IPAPMincho"},
};
// What a font with no face name gets: the fixed-pitch Gothic, with the cell rule.
constexpr const char* kNamelessFamily = "IPAGothic";

// The name as the alias table spells it: full-width ASCII made half-width, letters lower
// case, half- and full-width spaces dropped; everything else stays as it is.
std::string Normalised(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c == 0xEF && i + 2 < utf8.size()) {
      const auto b1 = static_cast<unsigned char>(utf8[i + 1]);
      const auto b2 = static_cast<unsigned char>(utf8[i + 2]);
      const unsigned code = ((c & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
      if (code >= 0xFF01 && code <= 0xFF5E) {  // full-width forms of 0x21..0x7E
        out += static_cast<char>(std::tolower(int(code - 0xFF01 + 0x21)));
        i += 3;
        continue;
      }
    }
    if (utf8.compare(i, 3, "\xE3\x80\x80") == 0) {  // full-width space
      i += 3;
      continue;
    }
    if (c != ' ') out += static_cast<char>(c < 0x80 ? std::tolower(c) : c);
    ++i;
  }
  return out;
}

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

struct Match {
  std::string file;
  int index = 0;
  std::string family;
};

bool FindFace(const std::string& family, bool bold, bool italic, Match* out) {
  static const bool ready = FcInit();
  if (!ready) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  if (!family.empty()) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  }
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  FcChar8* name = nullptr;
  const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (found) {
    out->file = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &out->index) != FcResultMatch) out->index = 0;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
      out->family = reinterpret_cast<const char*>(name);
    }
  }
  FcPatternDestroy(match);
  return found;
}

// --- Vertical forms: the single substitutions of the face's 'vert' feature ---------------

// Big-endian reads that answer 0 outside the table, so a damaged table reads as empty.
struct TableReader {
  const uint8_t* data;
  size_t size;
  uint16_t U16(size_t at) const {
    return at + 2 <= size && at + 2 > at ? uint16_t(data[at] << 8 | data[at + 1]) : 0;
  }
  uint32_t U32(size_t at) const { return uint32_t(U16(at)) << 16 | U16(at + 2); }
};

// Calls add(glyph, coverage index) for every glyph of the coverage table at `at`. The
// number of glyphs visited is bounded, whatever the ranges claim.
template <typename Add>
void ForEachCovered(const TableReader& t, size_t at, Add add) {
  size_t budget = 1u << 16;
  const uint16_t format = t.U16(at);
  const uint16_t count = t.U16(at + 2);
  if (format == 1) {
    for (uint16_t i = 0; i < count && budget > 0; ++i, --budget) add(t.U16(at + 4 + 2 * i), i);
  } else if (format == 2) {
    for (uint16_t i = 0; i < count; ++i) {
      const size_t range = at + 4 + 6 * size_t(i);
      const uint16_t first = t.U16(range), last = t.U16(range + 2), start = t.U16(range + 4);
      for (uint32_t g = first; g <= last && budget > 0; ++g, --budget) {
        add(uint16_t(g), uint32_t(start) + (g - first));
      }
    }
  }
}

void ReadSingleSubstitution(const TableReader& t, size_t at,
                            std::unordered_map<uint16_t, uint16_t>* map) {
  const uint16_t format = t.U16(at);
  const size_t coverage = at + t.U16(at + 2);
  if (format == 1) {
    const auto delta = uint16_t(t.U16(at + 4));
    ForEachCovered(t, coverage, [&](uint16_t g, uint32_t) {
      map->emplace(g, uint16_t(g + delta));
    });
  } else if (format == 2) {
    const uint16_t count = t.U16(at + 4);
    ForEachCovered(t, coverage, [&](uint16_t g, uint32_t i) {
      if (i < count) map->emplace(g, t.U16(at + 6 + 2 * size_t(i)));
    });
  }
}

void ReadVerticalForms(FT_Face face, std::unordered_map<uint16_t, uint16_t>* map) {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, nullptr, &length) != 0 || length == 0) return;
  std::vector<uint8_t> bytes(length);
  if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, bytes.data(), &length) != 0) return;
  const TableReader t{bytes.data(), bytes.size()};
  const size_t features = t.U16(6);
  const size_t lookups = t.U16(8);
  const uint16_t featureCount = t.U16(features);
  const uint16_t lookupCount = t.U16(lookups);
  for (uint16_t f = 0; f < featureCount; ++f) {
    const size_t record = features + 2 + 6 * size_t(f);
    if (t.U32(record) != FT_MAKE_TAG('v', 'e', 'r', 't')) continue;
    const size_t feature = features + t.U16(record + 4);
    const uint16_t indexCount = t.U16(feature + 2);
    for (uint16_t k = 0; k < indexCount; ++k) {
      const uint16_t lookupIndex = t.U16(feature + 4 + 2 * size_t(k));
      if (lookupIndex >= lookupCount) continue;
      const size_t lookup = lookups + t.U16(lookups + 2 + 2 * size_t(lookupIndex));
      const uint16_t type = t.U16(lookup);
      const uint16_t subtables = t.U16(lookup + 4);
      for (uint16_t s = 0; s < subtables; ++s) {
        size_t sub = lookup + t.U16(lookup + 6 + 2 * size_t(s));
        uint16_t subType = type;
        if (type == 7) {  // an extension: the real type and a 32-bit offset
          subType = t.U16(sub + 2);
          sub += t.U32(sub + 4);
        }
        if (subType == 1) ReadSingleSubstitution(t, sub, map);
      }
    }
  }
}

// --- Opening and rendering ---------------------------------------------------------------

OpenFace* Open(const FaceRequest& request, FontMetrics* metrics, std::string* family) {
  if (!Library()) return nullptr;
  std::string wanted = request.face;
  bool cellRule = false;
  if (wanted.empty()) {
    wanted = kNamelessFamily;
    cellRule = true;
  } else {
    const std::string key = Normalised(wanted);
    for (const Alias& alias : kAliases) {
      if (key == alias.name) {
        wanted = alias.family;
        cellRule = true;
        break;
      }
    }
  }
  Match match;
  if (!FindFace(wanted, request.bold, request.italic, &match)) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(Library(), match.file.c_str(), match.index, &face) != 0) return nullptr;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    FT_Done_Face(face);
    return nullptr;
  }

  const int32_t height = request.height;
  const TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  double cellUnits = face->ascender - face->descender;
  double ascentUnits = face->ascender;
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    cellUnits = double(os2->usWinAscent) + os2->usWinDescent;
    ascentUnits = os2->usWinAscent;
  }
  if (cellUnits <= 0) {
    cellUnits = face->units_per_EM;
    ascentUnits = face->units_per_EM * 0.86;
  }
  double em = height;
  int32_t ascent = (height * 220 + 128) / 256;
  if (!cellRule) {
    em = height * double(face->units_per_EM) / cellUnits;
    ascent = int32_t(std::lround(height * ascentUnits / cellUnits));
  }
  ascent = std::clamp(ascent, 0, height);
  if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72) != 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  const int32_t emPixels = int32_t(std::lround(em));
  metrics->height = height;
  metrics->ascent = ascent;
  metrics->descent = height - ascent;
  metrics->internalLeading = std::max(0, height - emPixels);
  metrics->externalLeading = 0;
  metrics->averageWidth =
      os2 && os2->xAvgCharWidth > 0
          ? int32_t(std::lround(os2->xAvgCharWidth * em / face->units_per_EM))
          : emPixels / 2;
  metrics->maxWidth = int32_t(std::lround(face->max_advance_width * em / face->units_per_EM));

  auto* open = new OpenFace;
  open->face = face;
  // The match's own style words may already describe the synthesis fontconfig would ask
  // for, so the face file is asked what it is.
  open->bold = request.bold && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  open->italic = request.italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
  if (request.vertical) ReadVerticalForms(face, &open->vertical);
  *family = match.family;
  return open;
}

void Close(OpenFace* face) {
  if (!face) return;
  FT_Done_Face(face->face);
  delete face;
}

bool Render(OpenFace* open, uint32_t, char32_t ch, bool verticalForm, RenderedGlyph* out) {
  FT_Face face = open->face;
  // U+FFFD asks for the default glyph, which is glyph 0 whether or not the face has U+FFFD.
  FT_UInt glyph = ch == 0xFFFD ? 0 : FT_Get_Char_Index(face, ch);
  if (verticalForm) {
    auto form = open->vertical.find(uint16_t(glyph));
    if (glyph <= 0xFFFF && form != open->vertical.end() && form->second < face->num_glyphs) {
      glyph = form->second;
    }
  }
  // Outlines only: embedded bitmaps have two levels, and synthesis needs an outline.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  if (open->bold) FT_GlyphSlot_Embolden(slot);
  if (open->italic) FT_GlyphSlot_Oblique(slot);
  out->advance = int32_t((slot->advance.x + 32) >> 6);
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points == 0) return true;
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.width == 0 || bitmap.rows == 0) {
    return true;  // nothing drawn
  }
  out->width = bitmap.width;
  out->rows = bitmap.rows;
  out->left = slot->bitmap_left;
  out->top = slot->bitmap_top;
  out->levels.resize(size_t(bitmap.width) * bitmap.rows);
  const unsigned grays = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
  bool ink = false;
  for (unsigned r = 0; r < bitmap.rows; ++r) {
    const unsigned char* row = bitmap.buffer + ptrdiff_t(r) * bitmap.pitch;
    for (unsigned c = 0; c < bitmap.width; ++c) {
      const uint8_t level = uint8_t((row[c] * 64u + grays / 2) / grays);
      out->levels[size_t(r) * bitmap.width + c] = level;
      ink = ink || level != 0;
    }
  }
  if (!ink) {
    out->width = out->rows = 0;
    out->levels.clear();
  }
  return true;
}

}  // namespace

}  // namespace plat::fonts

namespace plat::fonts {

void FillFreeTypeBackend(FontBackend* table) {
  table->open = Open;
  table->close = Close;
  table->render = Render;
}

}  // namespace plat::fonts
