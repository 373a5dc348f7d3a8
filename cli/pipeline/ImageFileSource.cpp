/*
 * Supplies render layers from one still file or from a numbered sequence, depending on whether
 * pattern_ is set. Prepare has to run first: it settles the layer choice and the size in layer_
 * and format_, which Layer then reads with and checks against. Layer also stores each file's
 * header under headers_mutex_, where Header collects it afterwards. PathFor is the one mapping
 * from output frame to input file, and FramesAvailable applies it in reverse to the files on disk.
 */
#include "cli/pipeline/ImageFileSource.h"

#include <filesystem>
#include <set>

#include "cli/CliError.h"
#include "cli/ImageFiles.h"
#include "cli/TextParsing.h"
#include "cli/pipeline/LayerSources.h"

namespace lumivane::cli {
namespace {

std::string SizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string Listed(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list;
}

// What the pattern finds on disk, for the message about a frame that is not there.
std::string OnDisk(const FramePattern& pattern) {
  const std::vector<std::int64_t> found = pattern.FramesOnDisk();
  if (found.empty()) return "; no file matches " + Quoted(pattern.text());
  return "; the files on disk run from frame " + std::to_string(found.front()) + " to " + std::to_string(found.back());
}

}  // namespace

ImageFileSource ImageFileSource::Still(std::string path, NonFinite nonfinite, std::string layer_name) {
  return ImageFileSource(std::move(path), std::nullopt, 0, nonfinite, std::move(layer_name));
}

ImageFileSource ImageFileSource::Sequence(FramePattern pattern, std::int64_t frame_offset, NonFinite nonfinite,
                                          std::string layer_name) {
  return ImageFileSource("", std::move(pattern), frame_offset, nonfinite, std::move(layer_name));
}

// Written by hand because a std::mutex cannot be moved. The stored headers, the shared still and
// the spare worlds start afresh in the new object, so move a source before Prepare and not during
// a render.
ImageFileSource::ImageFileSource(ImageFileSource&& other) noexcept
    : still_(std::move(other.still_)),
      pattern_(std::move(other.pattern_)),
      frame_offset_(other.frame_offset_),
      nonfinite_(other.nonfinite_),
      layer_name_(std::move(other.layer_name_)),
      layer_(std::move(other.layer_)),
      format_(std::move(other.format_)) {}

std::string ImageFileSource::PathFor(const OutputFrame& frame) const {
  if (!pattern_) return still_;
  // With an offset of 100, output frame 1 reads input frame 101; with an offset of -5, output
  // frame 3 would need input frame -2 and throws.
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
  if (found.empty())
    throw CliError(ErrorKind::kInput, "input " + Quoted(pattern_->text()) + ": no file matches the frame pattern");
  // Comparing neighbours relies on the numbers being in ascending order. For files 1, 2 and 5 the
  // loop stops at 5 and names frame 3, the first one absent.
  for (std::size_t i = 1; i < found.size(); ++i) {
    if (found[i] != found[i - 1] + 1) {
      throw CliError(ErrorKind::kInput, "input " + Quoted(pattern_->text()) + ": frame " +
                                            std::to_string(found[i - 1] + 1) + " (" +
                                            Quoted(pattern_->PathFor(found[i - 1] + 1)) +
                                            ") is missing between frames " + std::to_string(found.front()) + " and " +
                                            std::to_string(found.back()) + "; give the frames to render with --frames");
    }
  }
  // The offset is subtracted here because PathFor adds it: files 101 to 110 with an offset of 100
  // become output frames 1 to 10. Files starting at 1 with an offset of 5 would begin at output
  // frame -4, which is refused below.
  const FrameRange range{found.front() - frame_offset_, found.back() - frame_offset_};
  if (range.first < 0) {
    throw CliError("input " + Quoted(pattern_->text()) + " starts at frame " + std::to_string(found.front()) +
                   ", which --frame-offset " + std::to_string(frame_offset_) + " makes output frame " +
                   std::to_string(range.first) + "; give the frames with --frames");
  }
  return range;
}

// The first distinct file becomes the reference in layer_, and every later one must match it in
// size, channels, subimage and orientation, because Layer reads all of them with that one choice.
LayerFormat ImageFileSource::Prepare(const std::vector<OutputFrame>& frames) {
  std::string first_path;
  bool first = true;
  std::set<std::string> checked;
  for (const OutputFrame& frame : frames) {
    const std::string path = PathFor(frame);
    // A still gives the same path for every planned frame, so it is examined once however long the
    // plan is.
    if (!checked.insert(path).second) continue;
    std::error_code error;
    // Only a sequence is tested here, as the message names an input frame number and the range on
    // disk; a still goes straight to ChooseInputLayer.
    if (pattern_ && !std::filesystem::exists(path, error)) {
      throw CliError(ErrorKind::kInput, "input frame " + std::to_string(frame.number + frame_offset_) + " (" +
                                            Quoted(path) + ") does not exist" + OnDisk(*pattern_));
    }
    InputLayer layer = ChooseInputLayer(path, layer_name_);
    if (layer.format_name == "FFmpeg") {
      throw CliError(ErrorKind::kInput, MovieInputRefused(path));
    }
    if (first) {
      // The move empties the local layer, so the loop has to continue before the comparisons below
      // use it.
      layer_ = std::move(layer);
      first_path = path;
      first = false;
      continue;
    }
    if (layer.width != layer_.width || layer.height != layer_.height) {
      throw CliError(ErrorKind::kInput, "input frame " + Quoted(path) + " is " + SizeText(layer.width, layer.height) +
                                            " but " + Quoted(first_path) + " is " +
                                            SizeText(layer_.width, layer_.height) +
                                            ": every frame of a sequence has one size");
    }
    // Unequal counts would also fail the comparison of names below; testing them first gives the
    // shorter message.
    if (layer.channel_names.size() != layer_.channel_names.size()) {
      throw CliError(ErrorKind::kInput, "input frame " + Quoted(path) + " has " +
                                            std::to_string(layer.channel_names.size()) + " channels but " +
                                            Quoted(first_path) + " has " + std::to_string(layer_.channel_names.size()) +
                                            ": every frame of a sequence has the same channels");
    }
    // The name lists are compared in order, so the same channels in a different order are refused
    // too.
    if (layer.channel_names != layer_.channel_names || layer.subimage != layer_.subimage) {
      throw CliError(ErrorKind::kInput, "input frame " + Quoted(path) + " has the channels " +
                                            Listed(layer.channel_names) + " but " + Quoted(first_path) + " has " +
                                            Listed(layer_.channel_names) +
                                            ": every frame of a sequence has the same channels");
    }
    if (layer.orientation != layer_.orientation) {
      throw CliError(ErrorKind::kInput, "input frame " + Quoted(path) + " is oriented otherwise than " +
                                            Quoted(first_path) + ": every frame of a sequence stands the same way");
    }
  }
  format_.width = layer_.width;
  format_.height = layer_.height;
  format_.channels = static_cast<int>(layer_.channel_names.size());
  format_.natural_depth = layer_.natural_depth;
  format_.notes = layer_.notes;
  // Copied and not moved, since Layer still passes layer_ to ReadLayer.
  format_.file_layer = layer_;
  // Counts planned frames and not distinct files, because each frame makes its own Get call in
  // Layer.
  still_layer_.Expect(static_cast<std::int64_t>(frames.size()));
  return format_;
}

std::shared_ptr<const standalone::HostWorld> ImageFileSource::Layer(const OutputFrame& frame,
                                                                    standalone::PixelDepth depth) {
  if (!pattern_) {
    // The header is stored inside the loading step, so it is in place by the time that step hands
    // over the pixels.
    return still_layer_.Get([&] {
      LayerFile file = ReadLayer(still_, layer_, depth, nonfinite_);
      std::lock_guard lock(headers_mutex_);
      still_header_ = std::move(file.header);
      return std::move(file.world);
    });
  }
  const std::string path = PathFor(frame);
  // Worlds circulate: Take supplies one for ReadLayer to use, and Lend wraps the result in the
  // shared pointer that the render holds.
  LayerFile file = ReadLayer(path, layer_, depth, nonfinite_, spare_worlds_.Take());
  std::shared_ptr<const standalone::HostWorld> layer = spare_worlds_.Lend(std::move(file.world));
  // The files were checked before the render; one replaced since must not render at another size.
  if (layer->width() != format_.width || layer->height() != format_.height) {
    throw CliError(ErrorKind::kInput, "input frame " + Quoted(path) + " changed during the render: it is now " +
                                          SizeText(layer->width(), layer->height()) + ", not " +
                                          SizeText(format_.width, format_.height));
  }
  // Locked only after the read and the size check, so parallel reads do not wait for one another
  // and a rejected file leaves no header behind. The key is the output frame number, the same one
  // Header looks up.
  std::lock_guard lock(headers_mutex_);
  headers_[frame.number] = std::move(file.header);
  return layer;
}

// A still's header is copied out, as every frame shares it. A sequence's header is moved out and
// its entry erased, which keeps the map from growing with the render; a second call for the same
// frame therefore returns an empty header.
CarriedHeader ImageFileSource::Header(const OutputFrame& frame) {
  std::lock_guard lock(headers_mutex_);
  if (!pattern_) return still_header_.value_or(CarriedHeader{});
  const auto found = headers_.find(frame.number);
  if (found == headers_.end()) return {};
  CarriedHeader header = std::move(found->second);
  headers_.erase(found);
  return header;
}

// Sequence reads share a lock only while storing a header, so many can overlap; a still has just
// one file to read.
int ImageFileSource::ParallelReads() const { return pattern_ ? 64 : 1; }

// Sequence paths come from PathFor, so an input number out of range throws here as well; whether
// the files exist is not checked.
std::vector<std::string> ImageFileSource::Files(const std::vector<OutputFrame>& frames) const {
  if (!pattern_) return {still_};
  std::vector<std::string> files;
  files.reserve(frames.size());
  for (const OutputFrame& frame : frames) files.push_back(PathFor(frame));
  return files;
}

}  // namespace lumivane::cli
