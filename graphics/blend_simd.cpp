// Packed-integer forms of the unmasked blend spans. One source serves every width: the
// kernels are written on the compiler's generic vectors (one 16-bit lane per channel) and
// instantiated for 4 pixels a step (SSE2, every x86-64 processor), for 8 (inside a function
// compiled for AVX2) and for 16 (AVX-512BW); the routines pick the widest the processor has at
// run time. Every step gives exactly the bytes of the plain loops in blend_routines.cpp:
// blend(p, d, k) = d + floor((p - d) k / 256) is formed as floor((256 d + (p - d) k) / 256),
// whose numerator is never negative.
#include "graphics/blend_spans.h"

#include <cstddef>
#include <cstring>
#include <utility>

// The kernels pass wide vectors between inlined helpers only; no call crosses an ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

#define TVS_BLEND_INLINE [[gnu::always_inline]] inline

// Pixels a step: 4, 8 or 16 (128-, 256- or 512-bit registers). Every vector is one
// register wide: the compiler splits wider generic vectors badly.
template <int N>
struct Lanes;
template <>
struct Lanes<4> {
  using U16 = uint16_t __attribute__((vector_size(16)));
  using I16 = int16_t __attribute__((vector_size(16)));
  using U32 = uint32_t __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
  using U16 = uint16_t __attribute__((vector_size(32)));
  using I16 = int16_t __attribute__((vector_size(32)));
  using U32 = uint32_t __attribute__((vector_size(32)));
};
template <>
struct Lanes<16> {
  using U16 = uint16_t __attribute__((vector_size(64)));
  using I16 = int16_t __attribute__((vector_size(64)));
  using U32 = uint32_t __attribute__((vector_size(64)));
};

template <class V, std::size_t... I>
TVS_BLEND_INLINE V PairPartners(V v, std::index_sequence<I...>) {
  return __builtin_shufflevector(v, v, (I ^ 1)...);
}
template <class V>
TVS_BLEND_INLINE V Select(V mask, V a, V b) {
  return (a & mask) | (b & ~mask);
}

// Whether every texel of a step has the alpha byte 0, or 255. Tested on the words in memory
// with plain registers, which leaves the vector units to the blending.
constexpr uint64_t kAlphaBytes = 0xFF000000FF000000u;
template <int N>
TVS_BLEND_INLINE bool AllAlpha(const uint32_t* texels, uint64_t alpha) {
  uint64_t any = 0, all = kAlphaBytes;
  for (int i = 0; i < N / 2; ++i) {
    uint64_t w;
    std::memcpy(&w, texels + 2 * i, sizeof w);
    any |= w;
    all &= w;
  }
  return alpha == 0 ? (any & kAlphaBytes) == 0 : (all & kAlphaBytes) == kAlphaBytes;
}

// Comparisons are made signed: every value compared stays below 32768.
template <class U16, class I16>
TVS_BLEND_INLINE U16 Above(U16 x, int limit) {
  return reinterpret_cast<U16>(reinterpret_cast<I16>(x) > static_cast<int16_t>(limit));
}

// 256 d + (p - d) k lies in 0..65280, so the sum is exact even though the 16-bit lanes wrap
// on the way (the product of a negative p - d wraps, the sum wraps back).
template <class U16>
TVS_BLEND_INLINE U16 Blend16(U16 p, U16 d, U16 k) {
  return ((d << 8) + (p - d) * k) >> 8;
}

// overlay(s, d): B, G, R switch at d = 128; A at d = 0 and wraps modulo 256.
template <class U16, class I16>
TVS_BLEND_INLINE U16 Overlay16(U16 s, U16 d, U16 isA) {
  const U16 low = (s * d) >> 7;
  const U16 high = 255 - (((255 - s) * (255 - d)) >> 7);
  const U16 colour = Select(Above<U16, I16>(d, 127), high, low);
  const U16 alpha = high & 255 & Above<U16, I16>(d, 0);
  return Select(isA, alpha, colour);
}

template <BlendOp op, class U16, class I16>
TVS_BLEND_INLINE U16 FullResult(U16 s, U16 d, U16 isA) {
  if constexpr (op == BlendOp::Normal) {
    return s;
  } else if constexpr (op == BlendOp::Add) {
    const U16 sum = d + s;
    return Select(Above<U16, I16>(sum, 255), U16{} + 255, sum);
  } else if constexpr (op == BlendOp::Sub) {
    return (d - s) & reinterpret_cast<U16>(reinterpret_cast<I16>(d) > reinterpret_cast<I16>(s));
  } else if constexpr (op == BlendOp::Mul) {
    return (s * d) >> 8;
  } else {
    return Overlay16<U16, I16>(s, d, isA);
  }
}

template <BlendOp op, class U16, class I16>
TVS_BLEND_INLINE U16 Weighted(U16 s, U16 d, U16 k, U16 isA) {
  if constexpr (op == BlendOp::Normal) {
    return Blend16(s, d, k);
  } else if constexpr (op == BlendOp::Add) {
    const U16 sum = d + ((s * k) >> 8);
    return Select(Above<U16, I16>(sum, 255), U16{} + 255, sum);
  } else if constexpr (op == BlendOp::Sub) {
    const U16 part = (s * k) >> 8;
    return (d - part) & reinterpret_cast<U16>(reinterpret_cast<I16>(d) > reinterpret_cast<I16>(part));
  } else if constexpr (op == BlendOp::Mul) {
    return Blend16((s * d) >> 8, d, k);
  } else {
    return Blend16(Overlay16<U16, I16>(s, d, isA), d, k);
  }
}

// One step of N pixels. The channels are split into two registers of 16-bit lanes by masks
// and shifts, B and R of each pixel in one, G and A in the other, so every pixel keeps its
// place and no lane-crossing shuffle is needed; every lane is one channel 0..255.
template <int N, BlendOp op, SpanWeight weight>
TVS_BLEND_INLINE typename Lanes<N>::U32 Step(typename Lanes<N>::U32 s32, typename Lanes<N>::U32 d32,
                                             typename Lanes<N>::U16 a16, bool full) {
  using U16 = typename Lanes<N>::U16;
  using I16 = typename Lanes<N>::I16;
  using U32 = typename Lanes<N>::U32;
  const U32 low = U32{} + 0x00FF00FFu;
  const U16 sBR = reinterpret_cast<U16>(s32 & low), sGA = reinterpret_cast<U16>((s32 >> 8) & low);
  const U16 dBR = reinterpret_cast<U16>(d32 & low), dGA = reinterpret_cast<U16>((d32 >> 8) & low);
  const U16 noAlpha{};
  const U16 alphaLanes = reinterpret_cast<U16>(U32{} + 0xFFFF0000u);
  U16 outBR, outGA;
  if (full) {
    outBR = FullResult<op, U16, I16>(sBR, dBR, noAlpha);
    outGA = FullResult<op, U16, I16>(sGA, dGA, alphaLanes);
  } else {
    U16 k;
    if constexpr (weight == SpanWeight::SpriteAlpha) {
      k = a16;
    } else {
      const U32 sa = s32 >> 24;
      if constexpr (weight == SpanWeight::SourceAlpha) {
        k = reinterpret_cast<U16>(sa | (sa << 16));
      } else if constexpr (N >= 8) {
        // sa A < 65536, so one 32-bit product by A x 0x10001 puts sa A in both halves
        // (a 32-bit multiply is one instruction from AVX2 on, not with SSE2).
        k = reinterpret_cast<U16>(sa * (reinterpret_cast<U32>(a16) & 0xFFFFu) * 0x10001u) >> 8;
      } else {
        k = (reinterpret_cast<U16>(sa | (sa << 16)) * a16) >> 8;
      }
    }
    outBR = Weighted<op, U16, I16>(sBR, dBR, k, noAlpha);
    outGA = Weighted<op, U16, I16>(sGA, dGA, k, alphaLanes);
  }
  return reinterpret_cast<U32>(outBR) | (reinterpret_cast<U32>(outGA) << 8);
}

template <int N, BlendOp op, SpanWeight weight, bool pairFull>
TVS_BLEND_INLINE int Span(uint32_t* dest, const uint32_t* texels, int count, uint32_t spriteAlpha) {
  using U16 = typename Lanes<N>::U16;
  using U32 = typename Lanes<N>::U32;
  const U16 a16 = U16{} + static_cast<uint16_t>(spriteAlpha);
  constexpr bool weighsSource = weight == SpanWeight::SourceAlpha || weight == SpanWeight::SourceAlphaTimesSprite;
  constexpr bool full = weight == SpanWeight::Full;
  int i = 0;
  for (; i + N <= count; i += N) {
    U32 s32, d32;
    std::memcpy(&s32, texels + i, sizeof s32);
    if constexpr (weighsSource) {
      // k = 0 on every channel leaves all the pixels as they are, in every mode.
      if (AllAlpha<N>(texels + i, 0)) continue;
      if constexpr (pairFull && op == BlendOp::Normal) {
        if (AllAlpha<N>(texels + i, 255)) {
          std::memcpy(dest + i, &s32, sizeof s32);
          continue;
        }
      }
    }
    std::memcpy(&d32, dest + i, sizeof d32);
    U32 out = Step<N, op, weight>(s32, d32, a16, full);
    if constexpr (pairFull) {
      U32 opaque = reinterpret_cast<U32>((s32 >> 24) == 255);
      opaque &= PairPartners(opaque, std::make_index_sequence<N>{});
      const U32 fullOut = op == BlendOp::Normal ? s32 : Step<N, op, weight>(s32, d32, a16, true);
      out = Select(opaque, fullOut, out);
    }
    std::memcpy(dest + i, &out, sizeof out);
  }
  return i;
}

template <int N, BlendOp op>
TVS_BLEND_INLINE int SpanOfOp(SpanWeight weight, bool pairFull, uint32_t* dest, const uint32_t* texels, int count,
                              uint32_t alpha) {
  switch (weight) {
    case SpanWeight::SourceAlpha:
      if (pairFull) return Span<N, op, SpanWeight::SourceAlpha, true>(dest, texels, count, alpha);
      return Span<N, op, SpanWeight::SourceAlpha, false>(dest, texels, count, alpha);
    case SpanWeight::SourceAlphaTimesSprite:
      return Span<N, op, SpanWeight::SourceAlphaTimesSprite, false>(dest, texels, count, alpha);
    case SpanWeight::SpriteAlpha:
      return Span<N, op, SpanWeight::SpriteAlpha, false>(dest, texels, count, alpha);
    case SpanWeight::Full:
      return Span<N, op, SpanWeight::Full, false>(dest, texels, count, alpha);
  }
  return 0;
}

template <int N>
TVS_BLEND_INLINE int AnySpan(BlendOp op, SpanWeight weight, bool pairFull, uint32_t* dest, const uint32_t* texels,
                             int count, uint32_t alpha) {
  switch (op) {
    case BlendOp::Normal: return SpanOfOp<N, BlendOp::Normal>(weight, pairFull, dest, texels, count, alpha);
    case BlendOp::Add: return SpanOfOp<N, BlendOp::Add>(weight, pairFull, dest, texels, count, alpha);
    case BlendOp::Sub: return SpanOfOp<N, BlendOp::Sub>(weight, pairFull, dest, texels, count, alpha);
    case BlendOp::Mul: return SpanOfOp<N, BlendOp::Mul>(weight, pairFull, dest, texels, count, alpha);
    case BlendOp::Overlay: return SpanOfOp<N, BlendOp::Overlay>(weight, false, dest, texels, count, alpha);
  }
  return 0;
}

}  // namespace

int BlendSpanSse2(BlendOp op, SpanWeight weight, bool pairFull, uint32_t* dest, const uint32_t* texels, int count,
                  uint32_t alpha) {
  return AnySpan<4>(op, weight, pairFull, dest, texels, count, alpha);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2")))
#endif
int BlendSpanAvx2(BlendOp op, SpanWeight weight, bool pairFull, uint32_t* dest, const uint32_t* texels, int count,
                  uint32_t alpha) {
  return AnySpan<8>(op, weight, pairFull, dest, texels, count, alpha);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx512bw")))
#endif
int BlendSpanAvx512(BlendOp op, SpanWeight weight, bool pairFull, uint32_t* dest, const uint32_t* texels, int count,
                    uint32_t alpha) {
  return AnySpan<16>(op, weight, pairFull, dest, texels, count, alpha);
}
