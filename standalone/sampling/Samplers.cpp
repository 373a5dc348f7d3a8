#include "standalone/sampling/Samplers.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "standalone/HostCommand.h"
#include "standalone/sampling/BilinearWeights.h"
#include "standalone/world/HostWorld.h"
#include "standalone/world/SimdLevel.h"

namespace lumivane::standalone {

namespace {

bool HasPixels(const PF_EffectWorld& world) { return world.data != nullptr && world.width > 0 && world.height > 0; }

bool Inside(std::int64_t v, std::int64_t size) {
  return static_cast<std::uint64_t>(v) < static_cast<std::uint64_t>(size);
}

}  // namespace

template <class Pixel>
void SampleNearest(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out) {
  const std::int64_t column = (std::int64_t{x} + 0x8000) >> 16;
  const std::int64_t row = (std::int64_t{y} + 0x8000) >> 16;
  // A reused frame that still holds old rows (the output, say) reads as the zeros they stand for.
  if (MayHaveStaleRows(src)) ClearStaleRows(src, row, row + 1, StaleRows::Zeroing::kInCache);
  if (!HasPixels(src) || !Inside(column, src.width) || !Inside(row, src.height)) {
    *out = Pixel{};
    return;
  }
  *out = PixelRow<const Pixel>(src, row)[column];
}

namespace {

// A neighbour outside the world is transparent black. Kept out of line: the interior path is the
// one every sample of an ordinary frame takes. Returns PF_Err_NONE, so callers can tail-call it.
template <SimdLevel level, class Pixel>
[[gnu::noinline]] PF_Err SampleBilinearBorder(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out) {
  const std::int64_t x0 = std::int64_t{x} >> 16;
  const std::int64_t y0 = std::int64_t{y} >> 16;
  const std::int64_t width = src.width;
  const std::int64_t height = src.height;
  if (!HasPixels(src) || x0 < -1 || x0 >= width || y0 < -1 || y0 >= height) {
    *out = Pixel{};
    return PF_Err_NONE;
  }
  const bool left = x0 >= 0, right = x0 + 1 < width, upper = y0 >= 0, lower = y0 + 1 < height;
  const Pixel* top_row = upper ? PixelRow<const Pixel>(src, y0) : nullptr;
  const Pixel* bottom_row = lower ? PixelRow<const Pixel>(src, y0 + 1) : nullptr;
  const Pixel top[2] = {upper && left ? top_row[x0] : Pixel{}, upper && right ? top_row[x0 + 1] : Pixel{}};
  const Pixel bottom[2] = {lower && left ? bottom_row[x0] : Pixel{}, lower && right ? bottom_row[x0 + 1] : Pixel{}};
  const BilinearWeights<Pixel> weights(static_cast<std::uint32_t>(x) & 0xFFFFu,
                                       static_cast<std::uint32_t>(y) & 0xFFFFu);
  // The border is rare: the SSE2 blend serves the SSE4.1 level too, so this path needs no target of its own.
  constexpr SimdLevel kBorderLevel = level == SimdLevel::kSse41 ? SimdLevel::kSse2 : level;
  weights.template Blend<kBorderLevel>(top, bottom, out);
  return PF_Err_NONE;
}

// A bilinear sample of a world none of whose rows are stale.
template <SimdLevel level, class Pixel>
inline PF_Err BilinearOfFreshRows(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out) {
  // x >> 16 lies in [-32768, 32767], so x0 + 1 cannot overflow 32 bits.
  const std::int32_t x0 = x >> 16;
  const std::int32_t y0 = y >> 16;
  if ((x0 | y0) >= 0 && x0 + 1 < src.width && y0 + 1 < src.height && src.data != nullptr) [[likely]] {
    // All four neighbours inside.
    const Pixel* top = PixelRow<const Pixel>(src, y0) + x0;
    const Pixel* bottom = reinterpret_cast<const Pixel*>(reinterpret_cast<const char*>(top) + src.rowbytes);
    const BilinearWeights<Pixel> weights(static_cast<std::uint32_t>(x) & 0xFFFFu,
                                         static_cast<std::uint32_t>(y) & 0xFFFFu);
    weights.template Blend<level>(top, bottom, out);
    return PF_Err_NONE;
  }
  return SampleBilinearBorder<level>(src, x, y, out);
}

template <SimdLevel level, class Pixel>
PF_Err BilinearOfStaleSource(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out);

template <SimdLevel level, class Pixel>
inline PF_Err Bilinear(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out) {
  if (MayHaveStaleRows(src)) [[unlikely]]
    return BilinearOfStaleSource<level>(src, x, y, out);
  return BilinearOfFreshRows<level>(src, x, y, out);
}

// Sampling a reused frame that still holds old rows (the output, say): the two rows a sample reads
// are zeroed first, so it reads what a frame cleared up front would hold. Out of line and reached
// by a tail call with the sample's own arguments, as the border is, so that the ordinary sample
// keeps no stack frame for it; at the SSE2 level, which gives the same bits, outside the SSE4.1 code.
template <SimdLevel level, class Pixel>
[[gnu::noinline]] PF_Err BilinearOfStaleSource(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out) {
  const std::int64_t row = y >> 16;
  ClearStaleRows(src, row, row + 2, StaleRows::Zeroing::kInCache);
  constexpr SimdLevel kStaleLevel = level == SimdLevel::kSse41 ? SimdLevel::kSse2 : level;
  return BilinearOfFreshRows<kStaleLevel>(src, x, y, out);
}

#if LUMIVANE_HOST_SSE2
// The SSE4.1 bilinear sample, compiled for that target: everything it calls is inlined into it (but
// the border path, which uses the SSE2 blend), so no SSE4.1 instruction lies outside this function.
template <class Pixel>
[[gnu::target("sse4.1,ssse3"), gnu::flatten]] PF_Err BilinearSse41(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y,
                                                                   Pixel* out) {
  return Bilinear<SimdLevel::kSse41>(src, x, y, out);
}
#endif

// The bilinear sample at a level chosen at run time, never above what this CPU runs.
template <class Pixel>
PF_Err BilinearAt(SimdLevel wanted, const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out) {
  const SimdLevel level = std::min(wanted, BestSimdLevel());
  switch (level) {
    case SimdLevel::kSse41:
#if LUMIVANE_HOST_SSE2
      if constexpr (!std::is_same_v<Pixel, PF_PixelFloat>) return BilinearSse41(src, x, y, out);
#endif
      [[fallthrough]];
    case SimdLevel::kSse2:
      return Bilinear<SimdLevel::kSse2>(src, x, y, out);
    case SimdLevel::kScalar:
      break;
  }
  return Bilinear<SimdLevel::kScalar>(src, x, y, out);
}

}  // namespace

template <class Pixel>
void SampleBilinear(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out) {
  (void)BilinearAt(SimdLevel::kSse41, src, x, y, out);
}

template <class Pixel>
void SampleBilinearAt(SimdLevel level, const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out) {
  (void)BilinearAt(level, src, x, y, out);
}

template void SampleNearest<PF_Pixel8>(const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_Pixel8*);
template void SampleNearest<PF_Pixel16>(const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_Pixel16*);
template void SampleNearest<PF_PixelFloat>(const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_PixelFloat*);
template void SampleBilinear<PF_Pixel8>(const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_Pixel8*);
template void SampleBilinear<PF_Pixel16>(const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_Pixel16*);
template void SampleBilinear<PF_PixelFloat>(const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_PixelFloat*);
template void SampleBilinearAt<PF_Pixel8>(SimdLevel, const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_Pixel8*);
template void SampleBilinearAt<PF_Pixel16>(SimdLevel, const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_Pixel16*);
template void SampleBilinearAt<PF_PixelFloat>(SimdLevel, const PF_EffectWorld&, PF_Fixed, PF_Fixed, PF_PixelFloat*);

namespace {

enum class Filter { kNearest, kBilinear, kByQuality };

// Where the bilinear level comes from: fixed when the suite is made, or the one detected at start-up.
template <SimdLevel level>
struct FixedLevel {
  template <class Pixel>
  static PF_Err Sample(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out) {
    return Bilinear<level>(src, x, y, out);
  }
};
struct DetectedLevel {
  template <class Pixel>
  static PF_Err Sample(const PF_EffectWorld& src, PF_Fixed x, PF_Fixed y, Pixel* out) {
    return BilinearAt(SimdLevel::kSse41, src, x, y, out);
  }
};

template <Filter filter, class Level, class Pixel>
PF_Err SampleUnchecked(const HostSettings* settings, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, Pixel* out) {
  const PF_EffectWorld* src = params->src;
  if (src == nullptr) {
    *out = Pixel{};
    return PF_Err_NONE;
  }
  bool bilinear = filter == Filter::kBilinear;
  if constexpr (filter == Filter::kByQuality) {
    bilinear = settings == nullptr || settings->quality >= PF_Quality_HI;
  }
  if (bilinear) [[likely]]
    return Level::Sample(*src, x, y, out);
  SampleNearest(*src, x, y, out);
  return PF_Err_NONE;
}

// A host with a failure planned for the sampler: counted, and failed when the plan says so.
template <Filter filter, class Pixel>
[[gnu::noinline]] PF_Err SampleWithFaults(const HostSettings* settings, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                                          Pixel* out) {
  PF_Err code = PF_Err_NONE;
  if (settings->faults.ShouldFail(HostCallback::kSampler, &code)) {
    *out = Pixel{};
    return code;
  }
  return SampleUnchecked<filter, DetectedLevel>(settings, x, y, params, out);
}

template <Filter filter, class Pixel>
PF_Err Sample(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, Pixel* out) {
  if (params == nullptr || out == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  if (filter == Filter::kByQuality && effect_ref == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  const HostSettings* settings = SettingsOf(effect_ref);
  if (settings != nullptr && settings->faults.Armed(HostCallback::kSampler)) [[unlikely]] {
    return SampleWithFaults<filter>(settings, x, y, params, out);
  }
  return SampleUnchecked<filter, DetectedLevel>(settings, x, y, params, out);
}

// A command with no sampler failure planned gets callbacks with its quality and instruction set
// fixed: nothing of the command is looked up per sample. The sub-pixel slot still refuses a null
// effect_ref.
template <Filter filter, bool needs_ref, SimdLevel level, class Pixel>
PF_Err SampleFixed(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, Pixel* out) {
  if (params == nullptr || out == nullptr || (needs_ref && effect_ref == nullptr)) return PF_Err_BAD_CALLBACK_PARAM;
  return SampleUnchecked<filter, FixedLevel<level>>(nullptr, x, y, params, out);
}

#if LUMIVANE_HOST_SSE2
// The 8-bit and 16-bit callbacks at SSE4.1, compiled for that target with everything they call
// inlined.
template <Filter filter, bool needs_ref, class Pixel>
[[gnu::target("sse4.1,ssse3"), gnu::flatten]] PF_Err SampleFixedSse41(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y,
                                                                      const PF_SampPB* params, Pixel* out) {
  return SampleFixed<filter, needs_ref, SimdLevel::kSse41, Pixel>(effect_ref, x, y, params, out);
}
#endif

// The callback of one slot at one level; the integer blends have SSE4.1 variants of their own.
template <Filter filter, bool needs_ref, SimdLevel level, class Pixel>
constexpr auto FixedEntry() {
#if LUMIVANE_HOST_SSE2
  if constexpr (level == SimdLevel::kSse41 && !std::is_same_v<Pixel, PF_PixelFloat>) {
    return &SampleFixedSse41<filter, needs_ref, Pixel>;
  } else
#endif
  {
    constexpr SimdLevel kLevel = level == SimdLevel::kSse41 ? SimdLevel::kSse2 : level;
    return &SampleFixed<filter, needs_ref, kLevel, Pixel>;
  }
}

// nn_sample, subpixel_sample (bilinear at high quality, nearest below) and area_sample.
template <class Suite, class Pixel, SimdLevel level>
struct FixedSuites {
  static constexpr Suite kHigh{FixedEntry<Filter::kNearest, false, level, Pixel>(),
                               FixedEntry<Filter::kBilinear, true, level, Pixel>(),
                               FixedEntry<Filter::kBilinear, false, level, Pixel>()};
  static constexpr Suite kLow{FixedEntry<Filter::kNearest, false, level, Pixel>(),
                              FixedEntry<Filter::kNearest, true, level, Pixel>(),
                              FixedEntry<Filter::kBilinear, false, level, Pixel>()};
};

template <class Pixel, SimdLevel level, class Suite>
const Suite& FixedSuiteFor(const HostSettings& settings) {
  return settings.quality >= PF_Quality_HI ? FixedSuites<Suite, Pixel, level>::kHigh
                                           : FixedSuites<Suite, Pixel, level>::kLow;
}

// The settings' level, never above what this CPU runs.
template <class Pixel, class Suite>
const Suite& SuiteFor(const HostSettings& settings, const Suite& general) {
  if (settings.faults.Armed(HostCallback::kSampler)) return general;
  const SimdLevel level = std::min(settings.simd_level, BestSimdLevel());
  switch (level) {
    case SimdLevel::kSse41:
      return FixedSuiteFor<Pixel, SimdLevel::kSse41, Suite>(settings);
    case SimdLevel::kSse2:
      return FixedSuiteFor<Pixel, SimdLevel::kSse2, Suite>(settings);
    case SimdLevel::kScalar:
      break;
  }
  return FixedSuiteFor<Pixel, SimdLevel::kScalar, Suite>(settings);
}

}  // namespace

PF_Err SubpixelSample8(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel8* out) {
  return Sample<Filter::kByQuality>(effect_ref, x, y, params, out);
}
PF_Err SubpixelSample16(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel16* out) {
  return Sample<Filter::kByQuality>(effect_ref, x, y, params, out);
}
PF_Err SubpixelSampleFloat(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_PixelFloat* out) {
  return Sample<Filter::kByQuality>(effect_ref, x, y, params, out);
}

const PF_Sampling8Suite1& Sampling8Suite() {
  static const PF_Sampling8Suite1 suite{&Sample<Filter::kNearest, PF_Pixel8>, &SubpixelSample8,
                                        &Sample<Filter::kBilinear, PF_Pixel8>};
  return suite;
}
const PF_Sampling16Suite1& Sampling16Suite() {
  static const PF_Sampling16Suite1 suite{&Sample<Filter::kNearest, PF_Pixel16>, &SubpixelSample16,
                                         &Sample<Filter::kBilinear, PF_Pixel16>};
  return suite;
}
const PF_SamplingFloatSuite1& SamplingFloatSuite() {
  static const PF_SamplingFloatSuite1 suite{&Sample<Filter::kNearest, PF_PixelFloat>, &SubpixelSampleFloat,
                                            &Sample<Filter::kBilinear, PF_PixelFloat>};
  return suite;
}

const PF_Sampling8Suite1& Sampling8SuiteFor(const HostSettings& settings) {
  return SuiteFor<PF_Pixel8>(settings, Sampling8Suite());
}
const PF_Sampling16Suite1& Sampling16SuiteFor(const HostSettings& settings) {
  return SuiteFor<PF_Pixel16>(settings, Sampling16Suite());
}
const PF_SamplingFloatSuite1& SamplingFloatSuiteFor(const HostSettings& settings) {
  return SuiteFor<PF_PixelFloat>(settings, SamplingFloatSuite());
}

}  // namespace lumivane::standalone
