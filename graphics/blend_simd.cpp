// Packed-integer forms of the unmasked blend spans. One source serves both widths: the
// kernels are written on the compiler's generic vectors (four 16-bit channels per pixel) and
// instantiated for 4 pixels a step (SSE2, every x86-64 processor) and for 8 (inside a
// function compiled for AVX2, chosen at run time). Every step gives exactly the bytes of the
// plain loops in blend_routines.cpp: blend(p, d, k) = d + floor((p - d) k / 256) is formed as
// floor((d (256 - k) + p k) / 256), which stays within 16 unsigned bits.
#include "graphics/blend_spans.h"

#include <cstddef>
#include <cstring>
#include <utility>

// The kernels pass wide vectors between inlined helpers only; no call crosses an ABI.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

#define TVS_BLEND_INLINE [[gnu::always_inline]] inline

// Pixels a step: 4 (two 128-bit registers of 16-bit channels) or 8 (two 256-bit ones).
template <int N>
struct Lanes;
template <>
struct Lanes<4> {
  using U8 = uint8_t __attribute__((vector_size(16)));
  using U16 = uint16_t __attribute__((vector_size(32)));
  using I16 = int16_t __attribute__((vector_size(32)));
  using U32 = uint32_t __attribute__((vector_size(16)));
  using U64 = uint64_t __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
  using U8 = uint8_t __attribute__((vector_size(32)));
  using U16 = uint16_t __attribute__((vector_size(64)));
  using I16 = int16_t __attribute__((vector_size(64)));
  using U32 = uint32_t __attribute__((vector_size(32)));
  using U64 = uint64_t __attribute__((vector_size(32)));
};

template <class V, std::size_t... I>
TVS_BLEND_INLINE V AlphaOfEachPixel(V v, std::index_sequence<I...>) {
  return __builtin_shufflevector(v, v, ((I & ~std::size_t{3}) | 3)...);
}
template <class V, std::size_t... I>
TVS_BLEND_INLINE V PairPartners(V v, std::index_sequence<I...>) {
  return __builtin_shufflevector(v, v, (I ^ 1)...);
}
template <class V, std::size_t... I>
TVS_BLEND_INLINE V AlphaLanes(std::index_sequence<I...>) {
  return V{static_cast<uint16_t>((I & 3) == 3 ? 0xFFFF : 0)...};
}

template <class V>
TVS_BLEND_INLINE V Select(V mask, V a, V b) {
  return (a & mask) | (b & ~mask);
}

template <int N>
TVS_BLEND_INLINE bool AllZero(typename Lanes<N>::U32 x) {
  const auto w = reinterpret_cast<typename Lanes<N>::U64>(x);
  uint64_t any = 0;
  for (int i = 0; i < N / 2; ++i) any |= w[i];
  return any == 0;
}

template <class U16>
TVS_BLEND_INLINE U16 Blend16(U16 p, U16 d, U16 k) {
  return (d * (256 - k) + p * k) >> 8;
}

// overlay(s, d): B, G, R switch at d = 128; A at d = 0 and wraps modulo 256.
template <class U16>
TVS_BLEND_INLINE U16 Overlay16(U16 s, U16 d, U16 isA) {
  const U16 low = (s * d) >> 7;
  const U16 high = 255 - (((255 - s) * (255 - d)) >> 7);
  const U16 colour = Select(reinterpret_cast<U16>(d <= 127), low, high);
  const U16 alpha = high & 255 & reinterpret_cast<U16>(d != 0);
  return Select(isA, alpha, colour);
}

template <int N, BlendOp op>
TVS_BLEND_INLINE typename Lanes<N>::U16 FullResult(typename Lanes<N>::U16 s, typename Lanes<N>::U16 d,
                                                   typename Lanes<N>::U16 isA) {
  using U16 = typename Lanes<N>::U16;
  using I16 = typename Lanes<N>::I16;
  if constexpr (op == BlendOp::Normal) {
    return s;
  } else if constexpr (op == BlendOp::Add) {
    const U16 sum = d + s;
    return Select(reinterpret_cast<U16>(reinterpret_cast<I16>(sum) > 255), U16{} + 255, sum);
  } else if constexpr (op == BlendOp::Sub) {
    return Select(reinterpret_cast<U16>(d > s), d - s, U16{});
  } else if constexpr (op == BlendOp::Mul) {
    return (s * d) >> 8;
  } else {
    return Overlay16(s, d, isA);
  }
}

template <int N, BlendOp op>
TVS_BLEND_INLINE typename Lanes<N>::U16 Weighted(typename Lanes<N>::U16 s, typename Lanes<N>::U16 d,
                                                 typename Lanes<N>::U16 k, typename Lanes<N>::U16 isA) {
  using U16 = typename Lanes<N>::U16;
  using I16 = typename Lanes<N>::I16;
  if constexpr (op == BlendOp::Normal) {
    return Blend16(s, d, k);
  } else if constexpr (op == BlendOp::Add) {
    const U16 sum = d + ((s * k) >> 8);
    return Select(reinterpret_cast<U16>(reinterpret_cast<I16>(sum) > 255), U16{} + 255, sum);
  } else if constexpr (op == BlendOp::Sub) {
    const U16 part = (s * k) >> 8;
    return Select(reinterpret_cast<U16>(d > part), d - part, U16{});
  } else if constexpr (op == BlendOp::Mul) {
    return Blend16((s * d) >> 8, d, k);
  } else {
    return Blend16(Overlay16(s, d, isA), d, k);
  }
}

template <int N, BlendOp op, SpanWeight weight, bool pairFull>
TVS_BLEND_INLINE int Span(uint32_t* dest, const uint32_t* texels, int count, uint32_t spriteAlpha) {
  using L = Lanes<N>;
  using U8 = typename L::U8;
  using U16 = typename L::U16;
  using U32 = typename L::U32;
  constexpr auto lanes = std::make_index_sequence<4 * N>{};
  const U16 isA = AlphaLanes<U16>(lanes);
  const U16 a16 = U16{} + static_cast<uint16_t>(spriteAlpha);
  constexpr bool weighsSource = weight == SpanWeight::SourceAlpha || weight == SpanWeight::SourceAlphaTimesSprite;
  int i = 0;
  for (; i + N <= count; i += N) {
    U32 s32, d32;
    std::memcpy(&s32, texels + i, sizeof s32);
    U32 sa = s32 >> 24;
    if constexpr (weighsSource) {
      // k = 0 on every channel leaves all four pixels as they are, in every mode.
      if (AllZero<N>(sa)) continue;
      if constexpr (pairFull && op == BlendOp::Normal) {
        if (AllZero<N>(sa ^ 255)) {
          std::memcpy(dest + i, &s32, sizeof s32);
          continue;
        }
      }
    }
    std::memcpy(&d32, dest + i, sizeof d32);
    const U16 s = __builtin_convertvector(reinterpret_cast<U8>(s32), U16);
    const U16 d = __builtin_convertvector(reinterpret_cast<U8>(d32), U16);
    U32 out;
    if constexpr (weight == SpanWeight::Full) {
      out = reinterpret_cast<U32>(__builtin_convertvector(FullResult<N, op>(s, d, isA), U8));
    } else {
      U16 k;
      if constexpr (weight == SpanWeight::SourceAlpha) {
        k = AlphaOfEachPixel(s, lanes);
      } else if constexpr (weight == SpanWeight::SourceAlphaTimesSprite) {
        k = (AlphaOfEachPixel(s, lanes) * a16) >> 8;
      } else {
        k = a16;
      }
      out = reinterpret_cast<U32>(__builtin_convertvector(Weighted<N, op>(s, d, k, isA), U8));
      if constexpr (pairFull) {
        U32 opaque = reinterpret_cast<U32>(sa == 255);
        opaque &= PairPartners(opaque, std::make_index_sequence<N>{});
        const U32 full = op == BlendOp::Normal
                             ? s32
                             : reinterpret_cast<U32>(__builtin_convertvector(FullResult<N, op>(s, d, isA), U8));
        out = Select(opaque, full, out);
      }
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
