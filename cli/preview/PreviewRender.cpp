/*
 * Renders one preview frame, and turns a rendered frame into the bytes of an output file.
 * RenderPreviewFrame sets up a new Host on each call, so control values never carry over between
 * frames; only the layers are shared, through PreviewLayer. FrameFileBytes writes the frame to a
 * temporary file and reads it back. Both work out the frame number from the options in the same
 * way, so the header looked up belongs to the layer rendered, provided the render came first and
 * used the same depth.
 */
#include "cli/preview/PreviewRender.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "cli/CliError.h"
#include "cli/ControlValues.h"
#include "cli/EffectErrors.h"
#include "cli/ImageFiles.h"
#include "cli/OutputFormat.h"
#include "cli/RenderSetup.h"
#include "standalone/Host.h"

namespace lumivane::cli::preview {

namespace {

// The frame number the render command's plan gives a time: the layer of a sequence is that frame's
// file.
std::int64_t FrameNumberOf(A_long ticks, const standalone::HostSettings& settings) {
  // Divides as doubles and rounds to the nearest frame: with a time_step of 1001, 3003 ticks give
  // 3, and so do 3000 (2.997), where integer division would give 2.
  return std::llround(static_cast<double>(ticks) / settings.time_step);
}

}  // namespace

void RenderPreviewFrame(PF_EffectEntryFunc entry, const RenderOptions& options, PreviewLayer& layer,
                        standalone::HostWorld* out) {
  std::vector<ControlSetting> settings;
  for (const std::string& text : options.settings) settings.push_back(ParseControlSetting(text));
  const standalone::HostSettings host_settings = HostSettingsFor(options);
  const standalone::PixelDepth depth = RenderDepthFor(options, layer.natural_depth());
  const A_long ticks = TicksAt(options.time.value_or(0.0), host_settings);

  standalone::Host host(entry);
  CheckEffect(host.GlobalSetup(), "in global setup");
  CheckEffect(host.ParamsSetup(), "registering its controls");
  // Comes after the controls are registered and before the settings are applied, so a point
  // without a setting sits at its default for this layer's size.
  host.params().ResolvePointDefaults(layer.width(), layer.height());
  ApplyControlSettings(host.params(), settings, depth, LayerSize{layer.width(), layer.height()}, host_settings);
  host.settings() = host_settings;

  const std::int64_t frame_number = FrameNumberOf(ticks, host_settings);
  // The request below holds bare pointers, so this and reduced_layer must stay in scope until
  // RenderFrame returns, even if PreviewLayer drops its own copies.
  const std::shared_ptr<const standalone::HostWorld> frame_layer = layer.At(frame_number, depth);
  // While the hand moves the same layer renders again and again at one reduced size: its
  // downsampled copy is kept rather than made each frame.
  std::shared_ptr<const standalone::HostWorld> reduced_layer;
  // At a downsample of 1 the pointer stays null and the request carries only the full layer.
  if (options.downsample > 1) reduced_layer = layer.Reduced(frame_number, depth, options.downsample);
  standalone::FrameRequest request;
  request.layer = frame_layer.get();
  request.reduced_layer = reduced_layer.get();
  request.time = ticks;
  request.path = options.path;
  CheckEffect(host.RenderFrame(request, out), "rendering");
}

std::string FrameFileBytes(const standalone::HostWorld& frame, const RenderOptions& options,
                           standalone::PixelDepth depth, PreviewLayer& layer) {
  const OutputFormat format = OutputFormatFor(options.output, options, depth, layer.file_layer());
  // A private folder of our own, so no other process can place or read the file meanwhile.
  std::string folder = (std::filesystem::temp_directory_path() / "lumivane-preview-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on the string holds the folder's real name.
  if (mkdtemp(folder.data()) == nullptr)
    throw CliError(ErrorKind::kOutput, "cannot create a temporary folder for the saved frame");
  // Only the last part of the output path is used: "shots/a.png" becomes a.png in the temporary
  // folder, and nothing is written to shots.
  const std::filesystem::path file = std::filesystem::path(folder) / std::filesystem::path(options.output).filename();
  // Removes the folder on return and also when writing or reading throws. The error_code overload
  // keeps a failed removal from throwing out of the destructor.
  struct RemoveAtEnd {
    std::filesystem::path folder;
    ~RemoveAtEnd() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } remove{folder};
  const standalone::HostSettings host_settings = HostSettingsFor(options);
  const std::int64_t frame_number = FrameNumberOf(TicksAt(options.time.value_or(0.0), host_settings), host_settings);
  WriteWorldFile(frame, file.string(), format, layer.HeaderAt(frame_number, depth));
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Catches a file that could not be opened: that sets failbit and leaves eofbit clear.
  if (!in.good() && !in.eof()) throw CliError(ErrorKind::kOutput, "cannot read back the saved frame");
  return bytes;
}

}  // namespace lumivane::cli::preview
