/*
 * Plays the host for render code: the constructor fills the callback tables with the free
 * functions below, which log their arguments and answer with the results the test has set. The
 * callbacks reach the recording object through one shared pointer, so a host must be alive
 * whenever effect code runs, and only one can be at a time. Iteration, transfer and fill touch no
 * pixels; a test judges the calls from what was recorded.
 */
#include "tests/support/RecordingHost.h"

#include <stdexcept>

namespace lumivane::test {
namespace {

RecordingHost* current = nullptr;  // one recording host at a time, on the test's thread

// A callback that arrives without a live host fails with a clear exception instead of
// dereferencing null.
RecordingHost& Current() {
  if (current == nullptr) throw std::logic_error("no recording host");
  return *current;
}

// Each read is recorded before the index is looked at. An index outside the switch still succeeds
// and yields an all-zero definition.
PF_Err CheckoutParam(PF_ProgPtr, PF_ParamIndex index, A_long time, A_long, A_u_long, PF_ParamDef* def) {
  RecordingHost& host = Current();
  host.reads.emplace_back(index, time);
  std::memset(def, 0, sizeof *def);
  // The end values need both the flag and an exact match of the time; a read at any other time
  // gets the start values.
  const ControlValues& v = host.reads_at_end && time == host.end_time ? host.end : host.start;
  switch (index) {
    case kParamIntensity:
      def->u.fd.value = v.intensity;
      break;
    case kParamCenter:
      def->u.td.x_value = v.center_x;
      def->u.td.y_value = v.center_y;
      break;
    case kParamRadius:
      def->u.fd.value = v.radius;
      break;
    case kParamWarpSoftness:
      def->u.fd.value = v.softness;
      break;
    case kParamShape:
      def->u.pd.value = v.shape;
      break;
    case kParamDirection:
      def->u.ad.value = v.direction;
      break;
    case kParamColorFromSource:
      def->u.bd.value = v.color_from_source;
      break;
    case kParamAllowBrightening:
      def->u.bd.value = v.allow_brightening;
      break;
    case kParamColor:
      def->u.cd.value = v.color;
      break;
    case kParamTransferMode:
      def->u.pd.value = v.transfer_mode;
      break;
    default:
      break;
  }
  return PF_Err_NONE;
}

PF_Err CheckinParam(PF_ProgPtr, PF_ParamDef*) {
  ++Current().checkins;
  return PF_Err_NONE;
}

// The samplers succeed without writing a pixel. They serve as recognisable addresses that a test
// can compare with Sampler8() and its siblings.
PF_Err Sample8(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel8*) { return PF_Err_NONE; }
PF_Err Sample16(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel16*) { return PF_Err_NONE; }
PF_Err SampleFloat(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_PixelFloat*) { return PF_Err_NONE; }

// Shared by the three depths. The kernel record is copied because the caller's may be gone once
// the call returns, so `refcon` must point to a record of exactly this type. The area is copied
// too and must not be null, while the worlds stay pointers. The kernel is never run.
template <class KernelRecord>
PF_Err Record(int depth, KernelRecord* copy, A_long base, A_long final_, PF_EffectWorld* src, const PF_Rect* area,
              void* refcon, const void* kernel, PF_EffectWorld* dst) {
  RecordingHost& host = Current();
  host.log.push_back("iterate");
  host.iterations.push_back(IterateCall{depth, base, final_, src, *area, kernel, dst});
  std::memcpy(static_cast<void*>(copy), refcon, sizeof *copy);
  // Returned after recording, so a call made to fail still appears in the log.
  return host.iterate_result;
}

PF_Err Iterate8(PF_InData*, A_long base, A_long final_, PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                PF_IteratePixel8Func fn, PF_EffectWorld* dst) {
  // The kernel's address loses its type here so that one IterateCall fits all depths; it serves
  // for comparison only.
  return Record(8, &Current().record8, base, final_, src, area, refcon, reinterpret_cast<const void*>(fn), dst);
}
PF_Err Iterate16(PF_InData*, A_long base, A_long final_, PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                 PF_IteratePixel16Func fn, PF_EffectWorld* dst) {
  return Record(16, &Current().record16, base, final_, src, area, refcon, reinterpret_cast<const void*>(fn), dst);
}
PF_Err IterateFloat(PF_InData*, A_long base, A_long final_, PF_EffectWorld* src, const PF_Rect* area, void* refcon,
                    PF_IteratePixelFloatFunc fn, PF_EffectWorld* dst) {
  return Record(32, &Current().record_float, base, final_, src, area, refcon, reinterpret_cast<const void*>(fn), dst);
}

// The source rectangle and the mode are copied and must not be null; the worlds and the mask are
// kept as pointers, so a null mask is recorded as such.
PF_Err TransferRect(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags flags, PF_Field field,
                    const PF_Rect* src_rect, const PF_EffectWorld* src, const PF_CompositeMode* mode,
                    const PF_MaskWorld* mask, A_long dest_x, A_long dest_y, PF_EffectWorld* dst) {
  RecordingHost& host = Current();
  host.log.push_back("transfer");
  host.transfers.push_back(
      TransferCall{effect_ref, quality, flags, field, *src_rect, src, *mode, mask, dest_x, dest_y, dst});
  return host.transfer_result;
}

// Both pointers are stored unread, so null is allowed. The fields start as the non-null value 1,
// which lets a test tell a fill with null from no fill at all.
PF_Err Fill(PF_ProgPtr, const PF_Pixel* color, const PF_Rect* rect, PF_EffectWorld*) {
  RecordingHost& host = Current();
  host.log.push_back("fill");
  ++host.fills;
  host.fill_color = color;
  host.fill_rect = rect;
  return host.fill_result;
}

// The world is ignored: every query gets the format set by the test.
PF_Err GetPixelFormat(const PF_EffectWorld*, PF_PixelFormat* format) {
  *format = Current().world_format;
  return PF_Err_NONE;
}

// Only the slots filled in these tables can be called; the null ones would crash.
const PF_Sampling8Suite1 kSampling8{nullptr, Sample8, nullptr};
const PF_Sampling16Suite1 kSampling16{nullptr, Sample16, nullptr};
const PF_SamplingFloatSuite1 kSamplingFloat{nullptr, SampleFloat, nullptr};
const PF_iterateFloatSuite1 kIterateFloat{IterateFloat};
const PF_WorldSuite2 kWorld{nullptr, nullptr, GetPixelFormat};

// Logs the request first, so refused suites show up too. A missing or unknown suite gives null and
// an error; the requested version is not looked at.
SPErr AcquireSuite(const char* name, std::int32_t, const void** suite) {
  RecordingHost& host = Current();
  const std::string n = name;
  host.log.push_back("acquire " + n);
  *suite = nullptr;
  if (host.missing_suites.count(n) != 0) return 1;
  if (n == kPFSampling8Suite) *suite = &kSampling8;
  if (n == kPFSampling16Suite) *suite = &kSampling16;
  if (n == kPFSamplingFloatSuite) *suite = &kSamplingFloat;
  if (n == kPFIterateFloatSuite) *suite = &kIterateFloat;
  if (n == kPFWorldSuite) *suite = &kWorld;
  // Tested after the table is set, so the caller receives a usable pointer together with an error
  // code.
  if (host.erring_suites.count(n) != 0) return 1;
  return *suite != nullptr ? kSPNoError : 1;
}

// Does not check that the suite was acquired; a test has to compare the log's entries for that.
SPErr ReleaseSuite(const char* name, std::int32_t) {
  Current().log.push_back(std::string("release ") + name);
  return kSPNoError;
}

// The standard functions are overloaded; these wrappers give the callback table one plain double
// version of each.
double Sqrt(double v) { return std::sqrt(v); }
double Cos(double v) { return std::cos(v); }
double Sin(double v) { return std::sin(v); }

}  // namespace

RecordingHost::RecordingHost() {
  // Throws before the pointer is taken, so a second host leaves the first one in place.
  if (current != nullptr) throw std::logic_error("one recording host at a time");
  current = this;
  utils_.iterate = Iterate8;
  utils_.iterate16 = Iterate16;
  utils_.transfer_rect = TransferRect;
  utils_.fill = Fill;
  utils_.ansi.sqrt = Sqrt;
  utils_.ansi.cos = Cos;
  utils_.ansi.sin = Sin;
  basic_.AcquireSuite = AcquireSuite;
  basic_.ReleaseSuite = ReleaseSuite;

  in_data.inter.checkout_param = CheckoutParam;
  in_data.inter.checkin_param = CheckinParam;
  // Points into this object, as does the suite pointer below, so the in-data is valid only while
  // this host lives.
  in_data.utils = &utils_;
  // An arbitrary non-null handle that is never dereferenced here; it lets a test see that the
  // effect passes its reference on to transfer_rect.
  in_data.effect_ref = reinterpret_cast<PF_ProgPtr>(0x1234);
  in_data.quality = PF_Quality_HI;
  in_data.version = PF_SpecVersion{12, 0};  // colours through the 8-bit path
  in_data.time_step = 1000;
  in_data.time_scale = 24000;
  in_data.field = PF_Field_UPPER;
  in_data.downsample_x = PF_RationalScale{1, 1};
  in_data.downsample_y = PF_RationalScale{1, 1};
  in_data.pixel_aspect_ratio = PF_RationalScale{1, 1};
  in_data.pica_basicP = &basic_;
  SetFrame(*this, 5, 4);
}

// Frees the slot so that the next test can construct its own host.
RecordingHost::~RecordingHost() { current = nullptr; }

PF_SubpixelSample8Func RecordingHost::Sampler8() { return Sample8; }
PF_SubpixelSample16Func RecordingHost::Sampler16() { return Sample16; }
PF_SubpixelSampleFloatFunc RecordingHost::SamplerFloat() { return SampleFloat; }

// Whole entries must match: "acquire" alone counts nothing, because the suite's name is part of
// the entry.
int RecordingHost::Count(const std::string& entry) const {
  int n = 0;
  for (const std::string& e : log) n += e == entry ? 1 : 0;
  return n;
}

// Keeps the in-data and both worlds at the same size; for 5x4 the extent hints become {0, 0, 5,
// 4}. Pixel pointers and row sizes are left alone.
void SetFrame(RecordingHost& host, A_long width, A_long height) {
  host.in_data.width = width;
  host.in_data.height = height;
  for (PF_EffectWorld* w : {&host.input, &host.output}) {
    w->width = width;
    w->height = height;
    w->extent_hint = PF_Rect{0, 0, width, height};
  }
}

}  // namespace lumivane::test
