// Sound fixtures built in memory: RIFF WAVE files chunk by chunk, PCM patterns whose samples
// are never silent (so silence on a heard tape shows a gap), and Ogg Vorbis files encoded at
// run time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

#include "foundation/byte_cursor.h"

namespace sound_fixtures {

inline std::string U16(uint16_t v) {
  uint8_t b[2];
  PutU16(b, v);
  return std::string(reinterpret_cast<char*>(b), 2);
}
inline std::string U32(uint32_t v) {
  uint8_t b[4];
  PutU32(b, v);
  return std::string(reinterpret_cast<char*>(b), 4);
}

// A chunk: tag, declared size (-1: the body's), body; odd bodies get their pad byte.
inline std::string Chunk(const std::string& tag, const std::string& body, int64_t declared = -1, bool pad = true) {
  std::string c = tag + U32(declared < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(declared)) + body;
  if (pad && body.size() % 2) c += '\0';
  return c;
}

// The 16-byte PCM record, with extra bytes behind it when the chunk is longer.
inline std::string FmtBody(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1,
                           const std::string& extra = "") {
  const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  return U16(tag) + U16(channels) + U32(rate) + U32(rate * block) + U16(block) + U16(bits) + extra;
}

inline std::string Riff(const std::string& chunks, const char* riff = "RIFF", const char* wave = "WAVE") {
  return std::string(riff, 4) + U32(static_cast<uint32_t>(4 + chunks.size())) + std::string(wave, 4) + chunks;
}

// A canonical file: RIFF, WAVE, a 16-byte format chunk at byte 12, data at byte 36.
inline std::string Wav(const std::string& pcm, uint16_t channels = 1, uint32_t rate = 44100, uint16_t bits = 16) {
  return Riff(Chunk("fmt ", FmtBody(channels, rate, bits)) + Chunk("data", pcm));
}

// frames frames of 16-bit mono whose samples run 1, 2, 3 ... (never 0).
inline std::string Pattern16(uint32_t frames) {
  std::string s;
  s.reserve(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) s += U16(static_cast<uint16_t>(i % 30000 + 1));
  return s;
}

// An Ogg Vorbis file of seconds of a sine tone.
inline std::string EncodeOgg(int channels, long rate, double seconds) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  std::string out;
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0) return out;
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 7);
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page og;
  const auto put = [&out](const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), page.header_len);
    out.append(reinterpret_cast<const char*>(page.body), page.body_len);
  };
  while (ogg_stream_flush(&os, &og)) put(og);
  const long total = static_cast<long>(rate * seconds);
  long done = 0;
  bool eos = false;
  while (!eos) {
    const long n = std::min<long>(1024, total - done);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (long i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buf[c][i] = static_cast<float>(0.5 * std::sin((done + i) * 440.0 * 2 * M_PI / rate));
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          put(og);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace sound_fixtures
