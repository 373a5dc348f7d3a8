// Channel values between image files and the host's pixels.
//
// 16-bit files hold 0..65535 and the host's 16-bit pixels 0..32768; both directions round to
// nearest in integer arithmetic and keep both ends exact, so host -> file -> host is lossless.
// Float-to-integer conversions clamp, round to nearest and send NaN to 0.
#pragma once

#include <cstdint>

namespace lumivane::cli {

inline constexpr std::uint32_t kHost16Max = 32768;
inline constexpr std::uint32_t kFile16Max = 65535;

constexpr std::uint16_t HostFromFile16(std::uint16_t f) {
  return static_cast<std::uint16_t>((std::uint32_t(f) * kHost16Max + 32767u) / kFile16Max);
}

// Host values above full scale (never produced by the effect) are written as full scale.
constexpr std::uint16_t FileFromHost16(std::uint16_t h) {
  const std::uint32_t clamped = h > kHost16Max ? kHost16Max : h;
  return static_cast<std::uint16_t>((clamped * kFile16Max + 16384u) / kHost16Max);
}

// Between the two integer depths, rounded to nearest.
constexpr std::uint16_t File16From8(std::uint8_t v) { return static_cast<std::uint16_t>(v * 257u); }
constexpr std::uint8_t EightFromHost16(std::uint16_t h) {
  const std::uint32_t clamped = h > kHost16Max ? kHost16Max : h;
  return static_cast<std::uint8_t>((clamped * 255u + 16384u) / kHost16Max);
}

// A float channel (nominally 0..1) as an integer channel of full scale `max`.
constexpr std::uint32_t IntegerFromFloat(float v, std::uint32_t max) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return max;
  const float scaled = v * static_cast<float>(max) + 0.5f;
  return scaled >= static_cast<float>(max) ? max : static_cast<std::uint32_t>(scaled);
}

constexpr float FloatFrom8(std::uint8_t v) { return static_cast<float>(v) / 255.0f; }
constexpr float FloatFromHost16(std::uint16_t h) { return static_cast<float>(h) / 32768.0f; }
constexpr float FloatFromFile16(std::uint16_t f) { return static_cast<float>(f) / 65535.0f; }

// Straight <-> premultiplied colour for files that store associated alpha. A pixel without
// coverage keeps its colour as stored: there is nothing to divide by (the compositing's
// blend::UnpremultiplyOrZero gives 0 there instead).
constexpr float Premultiplied(float colour, float alpha) { return colour * alpha; }
constexpr float UnpremultipliedOrKept(float colour, float alpha) { return alpha > 0.0f ? colour / alpha : colour; }

}  // namespace lumivane::cli
