#include "cli/pipeline/ImageFileSource.h"

#include <filesystem>
#include <set>

#include "cli/CliError.h"
#include "cli/ImageFiles.h"
#include "cli/pipeline/LayerSources.h"

namespace lumivane::cli {
namespace {

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

// A file that holds several images gives its first: say which, as a user may expect another.
std::string NoteOnImages(const std::string& path, const ImageFileInfo& info) {
  if (info.images <= 1) return "";
  const std::string count = info.images >= 1000 ? "1000 or more" : std::to_string(info.images);
  std::string note = "'" + path + "' holds " + count + " images (parts, pages or frames); the layer is the first";
  if (!info.first_image_name.empty()) note += ", '" + info.first_image_name + "'";
  return note;
}

// What the pattern finds on disk, for the message about a frame that is not there.
std::string OnDisk(const FramePattern& pattern) {
  const std::vector<std::int64_t> found = pattern.FramesOnDisk();
  if (found.empty()) return "; no file matches '" + pattern.text() + "'";
  return "; the files on disk run from frame " + std::to_string(found.front()) + " to " + std::to_string(found.back());
}

}  // namespace

ImageFileSource ImageFileSource::Still(std::string path, NonFinite nonfinite) {
  return ImageFileSource(std::move(path), std::nullopt, 0, nonfinite);
}

ImageFileSource ImageFileSource::Sequence(FramePattern pattern, std::int64_t frame_offset, NonFinite nonfinite) {
  return ImageFileSource("", std::move(pattern), frame_offset, nonfinite);
}

ImageFileSource::ImageFileSource(ImageFileSource&& other) noexcept
    : still_(std::move(other.still_)),
      pattern_(std::move(other.pattern_)),
      frame_offset_(other.frame_offset_),
      nonfinite_(other.nonfinite_),
      format_(std::move(other.format_)) {}

std::string ImageFileSource::PathFor(const OutputFrame& frame) const {
  if (!pattern_) return still_;
  const std::int64_t input_frame = frame.number + frame_offset_;
  if (input_frame < 0 || input_frame > kMaxFrameNumber) {
    throw CliError("output frame " + std::to_string(frame.number) + " with --frame-offset " +
                   std::to_string(frame_offset_) + " reads input frame " + std::to_string(input_frame) +
                   ", outside 0 to " + std::to_string(kMaxFrameNumber));
  }
  return pattern_->PathFor(input_frame);
}

std::optional<FrameRange> ImageFileSource::FramesAvailable() const {
  if (!pattern_) return std::nullopt;
  const std::vector<std::int64_t> found = pattern_->FramesOnDisk();
  if (found.empty()) throw CliError(ErrorKind::kInput, "input '" + pattern_->text() + "': no file matches the frame pattern");
  for (std::size_t i = 1; i < found.size(); ++i) {
    if (found[i] != found[i - 1] + 1) {
      throw CliError(ErrorKind::kInput, "input '" + pattern_->text() + "': frame " + std::to_string(found[i - 1] + 1) + " ('" +
                     pattern_->PathFor(found[i - 1] + 1) + "') is missing between frames " +
                     std::to_string(found.front()) + " and " + std::to_string(found.back()) +
                     "; give the frames to render with --frames");
    }
  }
  const FrameRange range{found.front() - frame_offset_, found.back() - frame_offset_};
  if (range.first < 0) {
    throw CliError("input '" + pattern_->text() + "' starts at frame " + std::to_string(found.front()) +
                   ", which --frame-offset " + std::to_string(frame_offset_) + " makes output frame " +
                   std::to_string(range.first) + "; give the frames with --frames");
  }
  return range;
}

LayerFormat ImageFileSource::Prepare(const std::vector<OutputFrame>& frames) {
  std::string first_path;
  std::optional<ImageFileInfo> first;
  std::set<std::string> checked;
  for (const OutputFrame& frame : frames) {
    const std::string path = PathFor(frame);
    if (!checked.insert(path).second) continue;
    std::error_code error;
    if (pattern_ && !std::filesystem::exists(path, error)) {
      throw CliError(ErrorKind::kInput, "input frame " + std::to_string(frame.number + frame_offset_) + " ('" + path +
                                            "') does not exist" + OnDisk(*pattern_));
    }
    const ImageFileInfo info = ProbeImageFile(path);
    if (info.format_name == "FFmpeg") {
      throw CliError(ErrorKind::kInput, MovieInputRefused(path));
    }
    if (!first) {
      first = info;
      first_path = path;
      continue;
    }
    if (info.width != first->width || info.height != first->height) {
      throw CliError(ErrorKind::kInput, "input frame '" + path + "' is " + SizeText(info.width, info.height) + " but '" + first_path +
                     "' is " + SizeText(first->width, first->height) + ": every frame of a sequence has one size");
    }
    if (info.channels != first->channels) {
      throw CliError(ErrorKind::kInput, "input frame '" + path + "' has " + std::to_string(info.channels) + " channels but '" +
                     first_path + "' has " + std::to_string(first->channels) +
                     ": every frame of a sequence has the same channels");
    }
  }
  format_.width = first->width;
  format_.height = first->height;
  format_.channels = first->channels;
  format_.natural_depth = first->natural_depth;
  format_.note = NoteOnImages(first_path, *first);
  still_layer_.Expect(static_cast<std::int64_t>(frames.size()));
  return format_;
}

std::shared_ptr<const standalone::HostWorld> ImageFileSource::Layer(const OutputFrame& frame,
                                                                    standalone::PixelDepth depth) {
  if (!pattern_) {
    return still_layer_.Get([&] { return ReadLayerFile(still_, depth, nonfinite_); });
  }
  const std::string path = PathFor(frame);
  auto layer = std::make_shared<const standalone::HostWorld>(ReadLayerFile(path, depth, nonfinite_));
  // The files were checked before the render; one replaced since must not render at another size.
  if (layer->width() != format_.width || layer->height() != format_.height) {
    throw CliError(ErrorKind::kInput, "input frame '" + path + "' changed during the render: it is now " +
                   SizeText(layer->width(), layer->height()) + ", not " + SizeText(format_.width, format_.height));
  }
  return layer;
}

int ImageFileSource::ParallelReads() const { return pattern_ ? 64 : 1; }

std::vector<std::string> ImageFileSource::Files(const std::vector<OutputFrame>& frames) const {
  if (!pattern_) return {still_};
  std::vector<std::string> files;
  files.reserve(frames.size());
  for (const OutputFrame& frame : frames) files.push_back(PathFor(frame));
  return files;
}

}  // namespace lumivane::cli
