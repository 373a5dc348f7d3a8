// The preview server's work for one frame request, without the browser: the state read and checked
// into render options, the frame rendered at full resolution or as a draft, and its conversion to
// the bytes the page draws, at full size and averaged down for the view. The layer is the 1920x1080
// 8-bit test card; the view is the picture's size in the browser benchmark's 1280x800 window.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bench/BenchRegistration.h"
#include "cli/RenderSetup.h"
#include "cli/preview/DisplayPixels.h"
#include "cli/preview/PanelSession.h"
#include "cli/preview/PreviewLayer.h"
#include "cli/preview/PreviewRender.h"
#include "cli/preview/PreviewState.h"
#include "cli/preview/RenderCommandLine.h"
#include "cli/preview/ViewSize.h"
#include "host/MainEntry.h"

namespace lumivane::bench {
namespace {

using cli::preview::ViewSize;
using nlohmann::json;

constexpr ViewSize kBrowserView{893, 503};
// The picture's size in a 1920x1080 window, where the draft is held to the same pixels as above.
constexpr ViewSize kLargeWindowView{1495, 841};

// What every request of the page starts from: the test card and its panel, made once.
struct PreviewSetup {
  cli::preview::PreviewLayer layer{""};
  cli::preview::PanelSession panel{&MainEntry, layer.width(), layer.height()};
  json state = {{"controls", {{"3", {{"value", "64"}}}, {"2", {{"value", "1060,470"}}}}}, {"frame", 0}};

  cli::RenderOptions Options() {
    return cli::preview::RenderOptionsFor(cli::preview::ParsePreviewState(state), layer.input(), panel.defaults(),
                                          layer.natural_depth(), cli::LayerSize{layer.width(), layer.height()});
  }
};

PreviewSetup& Setup() {
  static PreviewSetup setup;
  return setup;
}

// The summary a change gets back: options, command line, values at the time.
void BM_State(benchmark::State& state) {
  PreviewSetup& setup = Setup();
  for (auto _ : state) {
    const cli::RenderOptions options = setup.Options();
    std::string command = cli::preview::RenderCommandLine(options);
    json values = cli::preview::ValuesAt(options, setup.panel.defaults(), standalone::PixelDepth::k8,
                                         cli::LayerSize{setup.layer.width(), setup.layer.height()});
    benchmark::DoNotOptimize(command);
    benchmark::DoNotOptimize(values);
  }
}

// A frame as the server answers it: rendered (into a world reused from the last request) and
// converted for the view.
void BM_Frame(benchmark::State& state, bool draft, ViewSize view) {
  PreviewSetup& setup = Setup();
  standalone::HostWorld frame;
  std::size_t sent = 0;
  for (auto _ : state) {
    cli::RenderOptions options = setup.Options();
    options.downsample = draft ? cli::preview::DraftDownsample(setup.layer.width(), setup.layer.height(), view) : 1;
    cli::preview::RenderPreviewFrame(&MainEntry, options, setup.layer, &frame);
    const PF_RationalScale scale = cli::preview::DisplayScale(frame.width(), frame.height(), view);
    std::string pixels = cli::preview::DisplayPixels(frame, 0.0, scale);
    sent = pixels.size();
    benchmark::DoNotOptimize(pixels);
  }
  state.counters["sent_bytes"] = static_cast<double>(sent);
}

// The conversion alone, of a full 1080p frame: every pixel, in 2 x 2 boxes, or at the view's size.
void BM_Display(benchmark::State& state, PF_RationalScale scale) {
  PreviewSetup& setup = Setup();
  standalone::HostWorld frame;
  cli::preview::RenderPreviewFrame(&MainEntry, setup.Options(), setup.layer, &frame);
  for (auto _ : state) {
    std::string pixels = cli::preview::DisplayPixels(frame, 0.0, scale);
    benchmark::DoNotOptimize(pixels);
  }
  SetPixelRate(state, static_cast<double>(frame.width()) * frame.height());
}

const bool kRegistered = [] {
  Register("preview/state", BM_State);
  Register("preview/frame/full", BM_Frame, false, kBrowserView);
  Register("preview/frame/draft", BM_Frame, true, kBrowserView);
  Register("preview/frame/draft/large_window", BM_Frame, true, kLargeWindowView);
  Register("preview/display/1080p/every_pixel", BM_Display, PF_RationalScale{1, 1});
  Register("preview/display/1080p/boxes_of_2", BM_Display, PF_RationalScale{1, 2});
  Register("preview/display/1080p/to_the_view", BM_Display, cli::preview::DisplayScale(1920, 1080, kBrowserView));
  return true;
}();

}  // namespace
}  // namespace lumivane::bench
