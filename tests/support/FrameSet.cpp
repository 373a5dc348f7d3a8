/*
 * Renders a fixed list of effect settings through standalone hosts and tabulates the host's math
 * callbacks as bit patterns, so that two builds can be compared exactly. For each case a fresh
 * host is set up and configured, given a synthetic layer of the case's depth, and asked for one
 * frame, which WriteFrameSet stores under the case's name. The math table takes another route: a
 * probe entry point stands in for the effect and appends to a string through a file-wide pointer.
 * That pointer is shared and unguarded, so HostMathTable must not run on two threads at once.
 */
#include "tests/support/FrameSet.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "standalone/params/FixedPoint.h"
#include "tests/support/RawFrame.h"
#include "tests/support/TestNames.h"

namespace lumivane::test {
namespace {

using standalone::Host;
using standalone::HostWorld;
using standalone::ParamValue;
using standalone::PixelDepth;
using standalone::RenderPath;

constexpr A_long kLayerWidth = 48;
constexpr A_long kLayerHeight = 36;

const char* DepthName(PixelDepth d) {
  switch (d) {
    case PixelDepth::k8:
      return "8";
    case PixelDepth::k16:
      return "16";
    case PixelDepth::kFloat:
      return "float";
  }
  // Reached only by a value outside the three enumerators, since the switch has no default.
  return "?";
}

// A hash of the position, so every pixel differs from its neighbours in every channel.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t channel) {
  // Unsigned 32-bit arithmetic wraps by definition, so every compiler gets the same layer.
  std::uint32_t h = x * 0x9E3779B1u ^ y * 0x85EBCA77u ^ channel * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

// Alpha: a transparent band on the left, a soft ramp, full alpha elsewhere, so premultiplied
// colours, zero alpha and full alpha all occur.
std::uint32_t Alpha16(A_long x, A_long y) {
  if (x < 4) return 0;
  // Runs up to full alpha at the right edge: x = 4 gives 131072 / 47 = 2788, x = 47 gives exactly
  // 32768. The band test comes first, so these rows start transparent too.
  if (y < 12) return static_cast<std::uint32_t>(x * 32768 / (kLayerWidth - 1));
  return 32768;
}

// These three helpers fill only the members their kind of parameter uses; the rest stay as
// ParamValue constructs them.
ParamValue Fixed(double v) {
  ParamValue p;
  p.fixed = standalone::FixedFromDouble(v);
  return p;
}
ParamValue Point(double x, double y) {
  ParamValue p;
  p.x = standalone::FixedFromDouble(x);
  p.y = standalone::FixedFromDouble(y);
  return p;
}
ParamValue Integer(A_long v) {
  ParamValue p;
  p.integer = v;
  return p;
}

// Turns an error code into an exception that names the case, such as "frame round-still-8-smart:
// render returned error 4".
void Check(PF_Err err, const FrameCase& c, const char* what) {
  if (err != PF_Err_NONE)
    throw std::runtime_error("frame " + c.name + ": " + what + " returned error " + std::to_string(err));
}

}  // namespace

// Built once, on the first call, and the reference stays valid afterwards. The loops give 2 * 2 *
// 3 * 2 = 24 cases, and each loop adds its own part to the name. Names must stay unique, because
// they become file names and a duplicate would overwrite a frame.
const std::vector<FrameCase>& FrameCases() {
  static const std::vector<FrameCase> cases = [] {
    std::vector<FrameCase> out;
    for (ShapeChoice shape : {kShapeRound, kShapeSquare})
      for (bool blurred : {false, true})
        for (PixelDepth depth : {PixelDepth::k8, PixelDepth::k16, PixelDepth::kFloat})
          for (RenderPath path : {RenderPath::kSmart, RenderPath::kLegacy}) {
            FrameCase c;
            c.shape = shape;
            c.blurred = blurred;
            c.depth = depth;
            c.path = path;
            c.name = std::string(shape == kShapeRound ? "round" : "square") + (blurred ? "-blurred-" : "-still-") +
                     DepthName(depth) + (path == RenderPath::kSmart ? "-smart" : "-legacy");
            out.push_back(c);
          }
    return out;
  }();
  return cases;
}

std::string TestNameOf(const FrameCase& frame_case) { return TestName(frame_case.name); }

HostWorld MakeLayer(PixelDepth depth) {
  HostWorld layer(depth, kLayerWidth, kLayerHeight);
  for (A_long y = 0; y < kLayerHeight; ++y) {
    for (A_long x = 0; x < kLayerWidth; ++x) {
      const std::uint32_t a16 = Alpha16(x, y);
      // Colour channels premultiplied: never above alpha.
      std::uint32_t c16[3];
      // The remainder by a16 + 1 ranges from 0 to a16 inclusive, so a colour may equal its alpha.
      for (std::uint32_t c = 0; c < 3; ++c) c16[c] = a16 == 0 ? 0 : Hash(x, y, c) % (a16 + 1);
      switch (depth) {
        case PixelDepth::k8: {
          // Truncates: 32768 becomes 255, and 2788 becomes 21. Alpha and colour go through the
          // same non-decreasing mapping, so colour still cannot exceed alpha.
          auto to8 = [](std::uint32_t v) { return static_cast<A_u_char>(v * 255 / 32768); };
          layer.At<PF_Pixel8>(x, y) = {to8(a16), to8(c16[0]), to8(c16[1]), to8(c16[2])};
          break;
        }
        case PixelDepth::k16:
          layer.At<PF_Pixel16>(x, y) = {static_cast<A_u_short>(a16), static_cast<A_u_short>(c16[0]),
                                        static_cast<A_u_short>(c16[1]), static_cast<A_u_short>(c16[2])};
          break;
        case PixelDepth::kFloat: {
          // Exact, as the values need at most 16 bits and the divisor is a power of two; no
          // rounding can differ between builds.
          auto tof = [](std::uint32_t v) { return static_cast<float>(v) / 32768.0f; };
          PF_PixelFloat p{tof(a16), tof(c16[0]), tof(c16[1]), tof(c16[2])};
          // A few over-range values: float colour is not limited to 1.
          if (Hash(x, y, 7) % 11 == 0) p.red = p.red * 1.75f;
          layer.At<PF_PixelFloat>(x, y) = p;
          break;
        }
      }
    }
  }
  return layer;
}

void ConfigureCase(Host& host, const FrameCase& c) {
  auto& settings = host.settings();
  settings.threads = 2;
  // Fractions of a frame in 16.16 fixed point: 0x8000 / 65536 = 0.5, and the phase of -0x2000 is
  // -0.125.
  settings.shutter_angle = c.blurred ? 0x8000 : 0;  // half a frame
  settings.shutter_phase = c.blurred ? -0x2000 : 0;

  auto& params = host.params();
  params.SetValue(kParamShape, Integer(c.shape));
  if (c.shape == kShapeRound) {
    params.SetValue(kParamIntensity, Fixed(150.0));
    params.SetValue(kParamRadius, Fixed(30.0));
    params.SetValue(kParamWarpSoftness, Fixed(20.0));
    params.SetValue(kParamColorFromSource, Integer(1));
    params.SetValue(kParamAllowBrightening, Integer(1));
    params.SetValue(kParamTransferMode, Integer(kTransferAdd));
  } else {
    params.SetValue(kParamIntensity, Fixed(120.0));
    params.SetValue(kParamRadius, Fixed(55.5));
    params.SetValue(kParamWarpSoftness, Fixed(7.25));
    params.SetValue(kParamDirection, Fixed(30.0));
    params.SetValue(kParamColorFromSource, Integer(0));
    ParamValue color;
    color.color = {255, 250, 190, 60};
    params.SetValue(kParamColor, color);
    params.SetValue(kParamTransferMode, Integer(kTransferScreen));
  }
  if (c.blurred) {
    // The centre sweeps (and the square turns) fast enough for many sub-samples.
    params.AddKeyframe(kParamCenter, 0.0, Point(10.5, 8.25));
    params.AddKeyframe(kParamCenter, 0.1, Point(42.0, 27.5));
    if (c.shape == kShapeSquare) {
      // Starts from the same 30 degrees that the still square uses.
      params.AddKeyframe(kParamDirection, 0.0, Fixed(30.0));
      params.AddKeyframe(kParamDirection, 0.1, Fixed(95.0));
    }
  } else {
    params.SetValue(kParamCenter, Point(19.75, 14.5));
  }
}

HostWorld RenderCase(PF_EffectEntryFunc entry, const FrameCase& c) {
  return RenderCase(entry, c, standalone::BestSimdLevel());
}

// Both setup commands must succeed before ConfigureCase sets parameters. The request holds only a
// pointer to the layer, so the layer has to live until RenderFrame returns.
HostWorld RenderCase(PF_EffectEntryFunc entry, const FrameCase& c, standalone::SimdLevel sampler_level) {
  Host host(entry);
  Check(host.GlobalSetup(), c, "global setup");
  Check(host.ParamsSetup(), c, "parameter setup");
  ConfigureCase(host, c);
  host.settings().simd_level = sampler_level;
  const HostWorld layer = MakeLayer(c.depth);
  standalone::FrameRequest request;
  request.layer = &layer;
  request.time = host.settings().time_step;  // the second frame, inside the keyframed sweep
  request.path = c.path;
  HostWorld out;
  Check(host.RenderFrame(request, &out), c, "render");
  return out;
}

void WriteFrameSet(PF_EffectEntryFunc entry, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  // A failing case throws out of the loop, leaving the frames written before it in the directory.
  for (const FrameCase& c : FrameCases()) WriteRawFrame(dir / (c.name + ".lvfr"), FrameOf(RenderCase(entry, c)));
}

namespace {

// Collects the table inside a command, where the host's callbacks are live.
std::string* g_math_table = nullptr;

// Sixteen zero-padded hex digits, so 1.0 gives 3ff0000000000000. Unlike rounded decimals this
// shows a difference in the last bit, and it tells -0.0 from 0.0.
std::string Bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  char text[24];
  std::snprintf(text, sizeof text, "%016" PRIx64, b);
  return text;
}

// Does its work only during global setup and answers every other command with success.
PF_Err MathProbeEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData*, PF_ParamDef**, PF_LayerDef*, void*) {
  if (cmd != PF_Cmd_GLOBAL_SETUP || g_math_table == nullptr) return PF_Err_NONE;
  const PF_ANSICallbacks& ansi = in_data->utils->ansi;
  std::string& table = *g_math_table;
  // Angles as the effect forms them (degrees to radians), then wide and awkward arguments.
  for (int i = -7200; i <= 7200; ++i) {
    // Covers -360 to 360 degrees in steps of 0.05.
    const double degrees = i * 0.05;
    const double radians = -degrees * (3.14159265358979323846 / 180.0);
    // The argument's own bits come first, so a difference in forming the angle can be told from
    // one in the functions. Positive degrees give negative radians, hence the fabs before sqrt.
    table += Bits(radians) + " " + Bits(ansi.cos(radians)) + " " + Bits(ansi.sin(radians)) + " " +
             Bits(ansi.sqrt(std::fabs(radians))) + "\n";
  }
  const double awkward[] = {3.14159, 3.141592653589793,  1e6,  -1e6, 1e22, 0.5e-300,
                            710.0,   1.5707963267948966, -0.0, 0.0};
  // Three columns here, without sqrt, which would give NaN for -1e6.
  for (double v : awkward) table += Bits(v) + " " + Bits(ansi.cos(v)) + " " + Bits(ansi.sin(v)) + "\n";
  return PF_Err_NONE;
}

}  // namespace

std::string HostMathTable() {
  std::string table;
  g_math_table = &table;
  {
    // The inner scope destroys the host while the pointer still refers to a live string. The
    // pointer is cleared afterwards because the string is local to this function.
    Host host(&MathProbeEntry);
    host.GlobalSetup();
  }
  g_math_table = nullptr;
  return table;
}

}  // namespace lumivane::test
