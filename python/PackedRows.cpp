#include "python/PackedRows.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "cli/ChannelConversion.h"
#include "cli/NonFinitePixels.h"
#include "standalone/world/HostSse2.h"

namespace lumivane::python {
namespace {

// A pixel's four 8-bit channels as one little-endian word: the array's red, green, blue, alpha
// bytes are the word's low to high bytes, the world's alpha, red, green, blue likewise, so one
// order is the other turned by a byte.
static_assert(std::endian::native == std::endian::little);

std::uint32_t WordAt(const std::byte* at) {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

void PutWord(std::byte* at, std::uint32_t word) { std::memcpy(at, &word, sizeof word); }

float FloatAt(const std::byte* at) {
  float value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// One float pixel read as the vector form reads it, for rows without SSE2 and the ends of rows.
PF_PixelFloat ReadFloatPixel(const std::byte* rgba, bool premultiplied) {
  float red = FloatAt(rgba);
  float green = FloatAt(rgba + 4);
  float blue = FloatAt(rgba + 8);
  const float alpha = FloatAt(rgba + 12);
  if (premultiplied) {
    red = cli::UnpremultipliedOrKept(red, alpha);
    green = cli::UnpremultipliedOrKept(green, alpha);
    blue = cli::UnpremultipliedOrKept(blue, alpha);
  }
  PF_PixelFloat pixel{alpha, red, green, blue};
  cli::ContainLayerPixel(pixel);
  return pixel;
}

#if LUMIVANE_HOST_SSE2
// Four samples to memory: streamed past the cache (see StreamsFrame) where asked for and the
// address allows, stored as they fall otherwise. Streaming stores are weakly ordered: each row
// that may have used them ends with a fence, before the row is handed on.
bool Aligned16(const void* at) { return reinterpret_cast<std::uintptr_t>(at) % 16 == 0; }

void Store(std::byte* at, __m128i samples, bool stream) {
  if (stream) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(at), samples);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), samples);
  }
}

void Store(float* at, __m128 samples, bool stream) {
  if (stream) {
    _mm_stream_ps(at, samples);
  } else {
    _mm_storeu_ps(at, samples);
  }
}
#endif

}  // namespace

void ReadPacked8Row(const std::byte* rgba, std::size_t width, PF_Pixel8* row, bool stream) {
  auto* to = reinterpret_cast<std::byte*>(row);
  std::size_t x = 0;
#if LUMIVANE_HOST_SSE2
  // Four pixels a register, each word turned left by a byte: red, green, blue, alpha to alpha,
  // red, green, blue.
  stream = stream && Aligned16(to);
  for (; x + 4 <= width; x += 4) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * x));
    Store(to + 4 * x, _mm_or_si128(_mm_slli_epi32(words, 8), _mm_srli_epi32(words, 24)), stream);
  }
  if (stream) _mm_sfence();
#else
  (void)stream;
#endif
  for (; x < width; ++x) PutWord(to + 4 * x, std::rotl(WordAt(rgba + 4 * x), 8));
}

void ReadPackedFloatRow(const std::byte* rgba, std::size_t width, bool premultiplied, PF_PixelFloat* row, bool stream) {
  std::size_t x = 0;
#if LUMIVANE_HOST_SSE2
  // A pixel a register. The colour is divided by alpha where alpha is above 0 and by 1 elsewhere
  // (and alpha by 1), which leaves those samples exactly as they were. A sample is finite when its
  // magnitude is at most the largest float (false for NaN); the rest become +0 by the mask. The
  // max against 0 in the alpha lane and minus infinity in the colour lanes then clears negative
  // alphas only: it keeps its second operand on equal values, so -0 stays -0 as in the scalar rule.
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 zero = _mm_setzero_ps();
  const __m128 colour_lanes = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 largest = _mm_set1_ps(cli::kLargestFloat);
  const __m128 lowest = _mm_setr_ps(0.0f, -std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());
  stream = stream && Aligned16(row);
  for (; x < width; ++x) {
    __m128 samples = _mm_loadu_ps(reinterpret_cast<const float*>(rgba + 16 * x));
    if (premultiplied) {
      const __m128 alpha = _mm_shuffle_ps(samples, samples, _MM_SHUFFLE(3, 3, 3, 3));
      const __m128 divide = _mm_and_ps(_mm_cmpgt_ps(alpha, zero), colour_lanes);
      const __m128 divisor = _mm_or_ps(_mm_and_ps(divide, alpha), _mm_andnot_ps(divide, one));
      samples = _mm_div_ps(samples, divisor);
    }
    const __m128 argb = _mm_shuffle_ps(samples, samples, _MM_SHUFFLE(2, 1, 0, 3));
    const __m128 finite = _mm_cmple_ps(_mm_and_ps(argb, magnitude), largest);
    const __m128 contained = _mm_max_ps(lowest, _mm_and_ps(argb, finite));
    Store(&row[x].alpha, contained, stream);
  }
  if (stream) _mm_sfence();
#else
  (void)stream;
#endif
  for (; x < width; ++x) row[x] = ReadFloatPixel(rgba + 16 * x, premultiplied);
}

void WriteStraight8Row(const PF_Pixel8* pixels, std::size_t width, std::byte* rgba, bool stream) {
  const auto* from = reinterpret_cast<const std::byte*>(pixels);
  std::size_t x = 0;
#if LUMIVANE_HOST_SSE2
  // Four pixels a register, each word turned right by a byte. Streamed from the row's first
  // 16-byte boundary on when its pixels fall on word boundaries (numpy's arrays do), the pixels
  // before it one at a time.
  stream = stream && reinterpret_cast<std::uintptr_t>(rgba) % 4 == 0;
  for (; stream && x < width && !Aligned16(rgba + 4 * x); ++x) {
    PutWord(rgba + 4 * x, std::rotr(WordAt(from + 4 * x), 8));
  }
  for (; x + 4 <= width; x += 4) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * x));
    Store(rgba + 4 * x, _mm_or_si128(_mm_srli_epi32(words, 8), _mm_slli_epi32(words, 24)), stream);
  }
  if (stream) _mm_sfence();
#else
  (void)stream;
#endif
  for (; x < width; ++x) PutWord(rgba + 4 * x, std::rotr(WordAt(from + 4 * x), 8));
}

void WriteFloatRow(const PF_PixelFloat* pixels, std::size_t width, bool premultiplied, float* rgba, bool stream) {
  std::size_t x = 0;
#if LUMIVANE_HOST_SSE2
  // A pixel a register, turned from alpha, red, green, blue to red, green, blue, alpha, and when
  // premultiplied multiplied by alpha, alpha, alpha, 1 (alpha times 1 is alpha, NaN too). The min
  // and max take their second operand when either is NaN, so a NaN passes both and is cleared
  // after by the ordered mask.
  const __m128 largest = _mm_set1_ps(cli::kLargestFloat);
  const __m128 lowest = _mm_set1_ps(-cli::kLargestFloat);
  const __m128 colour_lanes = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  const __m128 one = _mm_set1_ps(1.0f);
  stream = stream && Aligned16(rgba);
  for (; x < width; ++x) {
    const __m128 argb = _mm_loadu_ps(&pixels[x].alpha);
    __m128 samples = _mm_shuffle_ps(argb, argb, _MM_SHUFFLE(0, 3, 2, 1));
    if (premultiplied) {
      const __m128 alpha = _mm_shuffle_ps(argb, argb, _MM_SHUFFLE(0, 0, 0, 0));
      samples = _mm_mul_ps(samples, _mm_or_ps(_mm_and_ps(colour_lanes, alpha), _mm_andnot_ps(colour_lanes, one)));
    }
    const __m128 clamped = _mm_max_ps(lowest, _mm_min_ps(largest, samples));
    const __m128 contained = _mm_and_ps(clamped, _mm_cmpord_ps(clamped, clamped));
    Store(rgba + 4 * x, contained, stream);
  }
  if (stream) _mm_sfence();
#else
  (void)stream;
#endif
  for (; x < width; ++x) {
    const PF_PixelFloat& pixel = pixels[x];
    const auto colour = [&](float value) { return premultiplied ? cli::Premultiplied(value, pixel.alpha) : value; };
    std::int64_t contained = 0;
    float* out = rgba + 4 * x;
    out[0] = cli::ContainedFileSample(colour(pixel.red), cli::kLargestFloat, contained);
    out[1] = cli::ContainedFileSample(colour(pixel.green), cli::kLargestFloat, contained);
    out[2] = cli::ContainedFileSample(colour(pixel.blue), cli::kLargestFloat, contained);
    out[3] = cli::ContainedFileSample(pixel.alpha, cli::kLargestFloat, contained);
  }
}

}  // namespace lumivane::python
