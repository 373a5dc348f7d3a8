/*
 * Decides from a file's headers how its pixels will be read. ReadParts copies the header of each
 * part up to a limit, and ChooseInputLayer settles on one part and a channel prefix, refuses what
 * cannot be read, and then maps file channels to red, green, blue and alpha, by name where it can
 * and by position otherwise. Depth, alpha handling and the notes for the user are derived from
 * that mapping, so they have to come after it. The helpers keep no state; a header passes through
 * them as an ImageSpec.
 */
#include "cli/InputLayer.h"

#include <OpenImageIO/imageio.h>
#include <algorithm>
#include <string_view>

#include "cli/CliError.h"
#include "cli/ImageLibrary.h"
#include "cli/ImageLimits.h"
#include "cli/LibraryMessages.h"
#include "cli/Orientation.h"
#include "cli/TextParsing.h"

namespace lumivane::cli {
namespace {

using standalone::PixelDepth;

// The values before kNone index the five entries of `named` in ChooseInputLayer, so kNone has to
// stay last and be ruled out before indexing.
enum Role { kRed, kGreen, kBlue, kAlpha, kGrey, kNone };

// Both views point into the string given to Split and are valid only as long as it is.
struct ChannelName {
  std::string_view layer;   // before the last dot; empty for R, G, B, A
  std::string_view suffix;  // after it
};

// Splits at the last dot, so layer names may contain dots: "beauty.diffuse.R" gives layer
// "beauty.diffuse" and suffix "R".
ChannelName Split(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {{}, name};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// Only one-letter suffixes count, in either case: "r" is red, while "Red" and "Z" have no role.
Role RoleOf(std::string_view suffix) {
  if (suffix.size() != 1) return kNone;
  switch (suffix[0]) {
    case 'R':
    case 'r':
      return kRed;
    case 'G':
    case 'g':
      return kGreen;
    case 'B':
    case 'b':
      return kBlue;
    case 'A':
    case 'a':
      return kAlpha;
    case 'Y':
    case 'y':
      return kGrey;
    default:
      return kNone;
  }
}

// Holds a copy of the header, because the reader's spec() describes only the subimage it was last
// moved to.
struct Part {
  OIIO::ImageSpec spec;
  std::string name;  // empty when the file names none
};

// Files with more parts than this (an animation of thousands of frames) are read no further: a
// thousand say as much as more would, and each may cost a decode. A movie opened as an image gives
// its first frame only; the caller refuses it.
constexpr int kMaxParts = 1000;

// The number of parts is not asked for but found by seeking until a seek fails. An empty result
// means that even the first part could not be reached.
std::vector<Part> ReadParts(OIIO::ImageInput& input) {
  std::vector<Part> parts;
  const int most = std::string_view(input.format_name()) == "FFmpeg" ? 1 : kMaxParts;
  for (int s = 0; s < most && input.seek_subimage(s, 0); ++s) {
    parts.push_back(Part{input.spec(), input.spec().get_string_attribute("oiio:subimagename")});
  }
  OIIO::geterror();  // the failed seek past the last part leaves a message
  input.geterror();
  return parts;
}

// The named layers of a part, in header order.
std::vector<std::string> LayersOf(const OIIO::ImageSpec& spec) {
  std::vector<std::string> layers;
  for (const std::string& channel : spec.channelnames) {
    const std::string layer(Split(channel).layer);
    if (!layer.empty() && std::find(layers.begin(), layers.end(), layer) == layers.end()) layers.push_back(layer);
  }
  return layers;
}

// Compares the whole prefix, case included: "beauty" does not match a part whose channels are
// "beauty.diffuse.R" and the like.
bool HasLayer(const OIIO::ImageSpec& spec, const std::string& layer) {
  const std::vector<std::string> layers = LayersOf(spec);
  return std::find(layers.begin(), layers.end(), layer) != layers.end();
}

// Counts from 1 for the user: a nameless part at index 0 is "part 1".
std::string PartLabel(const Part& part, std::size_t index) {
  return part.name.empty() ? "part " + std::to_string(index + 1) : "part " + Quoted(part.name);
}

// Keeps messages short for files with very many names: of 18 names, 16 are listed, followed by "
// and 2 more".
std::string Joined(const std::vector<std::string>& names, std::size_t shown = 16) {
  std::string list;
  for (std::size_t i = 0; i < names.size() && i < shown; ++i) list += (i > 0 ? ", " : "") + names[i];
  if (names.size() > shown) list += " and " + std::to_string(names.size() - shown) + " more";
  return list;
}

// The parts and layers a file offers, for messages.
std::string Offered(const std::vector<Part>& parts) {
  std::vector<std::string> part_names;
  std::vector<std::string> layers;
  for (const Part& part : parts) {
    if (!part.name.empty()) part_names.push_back(Quoted(part.name));
    // A layer found in several parts is listed once, where it first appears.
    for (const std::string& layer : LayersOf(part.spec)) {
      if (std::find(layers.begin(), layers.end(), layer) == layers.end()) layers.push_back(layer);
    }
  }
  std::string offered = "parts: " + (part_names.empty() ? std::string("none named") : Joined(part_names));
  return offered + "; layers: " + (layers.empty() ? std::string("none") : Joined(layers));
}

// Channels by position, for files whose channels have no colour names: grey, grey + alpha,
// RGB, RGB + alpha (the library's alpha channel when it names one).
std::array<int, 4> ByPosition(const OIIO::ImageSpec& spec) {
  const int count = spec.nchannels;
  int alpha = spec.alpha_channel >= 0 && spec.alpha_channel < count ? spec.alpha_channel : kNoChannel;
  // Without a marked alpha, two channels are grey + alpha and four or more take the fourth as
  // alpha; one or three channels have none.
  if (alpha < 0 && (count == 2 || count >= 4)) alpha = count == 2 ? 1 : 3;
  std::array<int, 4> channels = {kNoChannel, kNoChannel, kNoChannel, alpha};
  int colour = 0;
  // Colours take the first channels that are not alpha. With five channels and no marked alpha the
  // result is 0, 1, 2 and alpha 3, and channel 4 goes unused.
  for (int c = 0; c < count && colour < 3; ++c) {
    if (c != alpha) channels[static_cast<std::size_t>(colour++)] = c;
  }
  for (int k = colour; k < 3; ++k) channels[static_cast<std::size_t>(k)] = channels[0];  // grey feeds all three
  return channels;
}

// Half floats count as 16 bits here although DepthOf gives them a float world: this is the size in
// the file, not the depth to render at. Any type not named, such as float or 32-bit integers,
// counts as 32.
int BitsOf(OIIO::TypeDesc type) {
  if (type.basetype == OIIO::TypeDesc::UINT8 || type.basetype == OIIO::TypeDesc::INT8) return 8;
  if (type.basetype == OIIO::TypeDesc::UINT16 || type.basetype == OIIO::TypeDesc::INT16 ||
      type.basetype == OIIO::TypeDesc::HALF) {
    return 16;
  }
  return 32;
}

// Half goes to float because a 16-bit integer world could not hold its values above 1 or below 0.
PixelDepth DepthOf(OIIO::TypeDesc type) {
  if (type.basetype == OIIO::TypeDesc::UINT8 || type.basetype == OIIO::TypeDesc::INT8) return PixelDepth::k8;
  if (type.basetype == OIIO::TypeDesc::UINT16 || type.basetype == OIIO::TypeDesc::INT16) return PixelDepth::k16;
  return PixelDepth::kFloat;
}

// `k` is a position in layer.channels (0 red to 3 alpha), and channel_names must already be
// filled. A missing alpha gives "alpha 1 (no channel)", a missing green "green 0 (no channel)",
// the values the reader fills in.
std::string SourceOf(const InputLayer& layer, int k) {
  static const char* const kRoles[] = {"red", "green", "blue", "alpha"};
  const int c = layer.channels[static_cast<std::size_t>(k)];
  if (c == kNoChannel) return std::string(kRoles[k]) + (k == 3 ? " 1" : " 0") + " (no channel)";
  return std::string(kRoles[k]) + " " + layer.channel_names[static_cast<std::size_t>(c)];
}

}  // namespace

InputLayer ChooseInputLayer(const std::string& path, const std::string& layer_name) {
  const LibraryMessages messages(path);
  const std::unique_ptr<OIIO::ImageInput> input = OpenImageInput(path);
  const std::vector<Part> parts = ReadParts(*input);
  if (parts.empty())
    throw CliError(ErrorKind::kInput, "cannot read input " + Quoted(path) + ": " + LibraryError(input->geterror()));
  const std::string what = "input " + Quoted(path);

  // Without a layer name these defaults stand: the first part and its unprefixed channels.
  std::size_t part = 0;
  std::string prefix;
  if (!layer_name.empty()) {
    bool found = false;
    // Part names win over layer names, and the first of several equal names is taken. For
    // "diffuse", a part of that name with channels R, G, B leaves the prefix empty; one with
    // diffuse.R, diffuse.G sets it, or its channels would not be matched below.
    for (std::size_t i = 0; i < parts.size() && !found; ++i) {
      if (parts[i].name != layer_name) continue;
      found = true;
      part = i;
      if (HasLayer(parts[i].spec, layer_name)) prefix = layer_name;  // a part whose channels repeat its name
    }
    // Runs only when no part bears the name; the first part with such a layer is taken.
    for (std::size_t i = 0; i < parts.size() && !found; ++i) {
      if (!HasLayer(parts[i].spec, layer_name)) continue;
      found = true;
      part = i;
      prefix = layer_name;
    }
    if (!found) {
      throw CliError("--input-layer " + layer_name + ": " + what + " has no part or layer of that name (" +
                     Offered(parts) + ")");
    }
  }

  const OIIO::ImageSpec& spec = parts[part].spec;
  if (spec.deep)
    throw CliError(ErrorKind::kInput,
                   what + ": " + PartLabel(parts[part], part) + " is a deep image, which is not supported");
  if (spec.depth > 1) throw CliError(ErrorKind::kInput, what + ": volume images are not supported");
  // The stored size is checked before any turning; the limits treat width and height alike, so the
  // upright size would give the same answer.
  CheckImageSize(spec.width, spec.height, what.c_str());

  InputLayer layer;
  layer.subimage = static_cast<int>(part);
  layer.channel_names = spec.channelnames;
  layer.format_name = input->format_name();
  layer.compression = spec.get_string_attribute("compression");
  layer.orientation = ValidOrientation(spec.get_int_attribute("Orientation", kUprightOrientation));
  // An orientation that swaps the axes makes a stored 4000 x 3000 image a layer of 3000 x 4000.
  layer.width = SwapsAxes(layer.orientation) ? spec.height : spec.width;
  layer.height = SwapsAxes(layer.orientation) ? spec.width : spec.height;

  // Channels by name within the chosen layer (unprefixed without one).
  std::array<int, 5> named = {kNoChannel, kNoChannel, kNoChannel, kNoChannel, kNoChannel};
  for (int c = 0; c < spec.nchannels; ++c) {
    const ChannelName name = Split(spec.channelnames[static_cast<std::size_t>(c)]);
    const Role role = RoleOf(name.suffix);
    // The first channel of a role wins, so of "R" and a later "r" the second is left unused. With
    // no prefix chosen, "diffuse.R" is passed over because its layer is not empty.
    if (name.layer == prefix && role != kNone && named[role] == kNoChannel) named[role] = c;
  }
  // Alpha or grey alone is enough: a part with only "A" is read by name, its colours missing, and
  // not by position.
  const bool any_named = std::any_of(named.begin(), named.end(), [](int c) { return c != kNoChannel; });
  const std::vector<std::string> layers = LayersOf(spec);
  bool by_position = false;
  if (!any_named) {
    if (!prefix.empty()) {
      throw CliError("--input-layer " + layer_name + ": layer " + Quoted(prefix) + " of " + what +
                     " has no R, G, B, A or Y channel");
    }
    // Reading by position here could mix channels of different layers, so the user has to choose.
    // Position is left for parts without any named layer.
    if (!layers.empty()) {
      throw CliError(ErrorKind::kInput, what + " has no R, G, B, A or Y channel outside its layers (" + Joined(layers) +
                                            "): choose one with --input-layer NAME");
    }
    by_position = true;
    layer.channels = ByPosition(spec);
  } else {
    layer.channels = {named[kRed], named[kGreen], named[kBlue], named[kAlpha]};
    const bool no_colour = named[kRed] == kNoChannel && named[kGreen] == kNoChannel && named[kBlue] == kNoChannel;
    // Y stands in only when red, green and blue are all absent. Beside an R channel it is ignored
    // and ends up among the unused ones.
    if (no_colour && named[kGrey] != kNoChannel)
      layer.channels = {named[kGrey], named[kGrey], named[kGrey], named[kAlpha]};
    // Formats that mark alpha without naming it so (an extra TIFF sample).
    const int marked = spec.alpha_channel;
    // The library marks one alpha for the whole part, so the mark is not used for a chosen layer.
    // A marked channel whose name has a role, such as "diffuse.A", is not taken either, since its
    // name already says where it belongs.
    if (layer.channels[3] == kNoChannel && prefix.empty() && marked >= 0 && marked < spec.nchannels &&
        RoleOf(Split(spec.channelnames[static_cast<std::size_t>(marked)]).suffix) == kNone) {
      layer.channels[3] = marked;
    }
  }
  const bool has_alpha = layer.channels[3] != kNoChannel;
  // Only an explicit 1 means straight alpha; a file that says nothing counts as premultiplied.
  // Without an alpha channel there is nothing to divide by.
  layer.premultiplied = has_alpha && spec.get_int_attribute("oiio:UnassociatedAlpha", 0) != 1;

  int bits = 0;
  OIIO::TypeDesc widest = spec.format;
  // Only channels in use count, so an unused 32-bit depth channel does not raise the render depth.
  // At equal bits a float type wins: 16-bit integer colour with a half alpha gives 16 file bits,
  // half_float set and a float world.
  for (int c : layer.channels) {
    if (c == kNoChannel) continue;
    const OIIO::TypeDesc type = spec.channelformat(c);
    if (BitsOf(type) > bits || (BitsOf(type) == bits && DepthOf(type) == PixelDepth::kFloat)) {
      bits = BitsOf(type);
      widest = type;
    }
  }
  layer.file_bits = bits > 0 ? bits : BitsOf(spec.format);
  layer.half_float = widest.basetype == OIIO::TypeDesc::HALF;
  layer.natural_depth = DepthOf(widest);

  // What was chosen, when there was a choice or a rule filled a gap.
  const bool colour_missing =
      layer.channels[0] == kNoChannel || layer.channels[1] == kNoChannel || layer.channels[2] == kNoChannel;
  // A missing alpha alone is no reason for a note, so a plain RGB file passes silently.
  if (parts.size() > 1 || !layer_name.empty() || !layers.empty() || colour_missing || by_position) {
    std::string chosen = what + ": ";
    // ReadParts stops at kMaxParts, so a full list gives only a lower bound.
    const std::string count = parts.size() >= static_cast<std::size_t>(kMaxParts)
                                  ? std::to_string(kMaxParts) + " or more"
                                  : std::to_string(parts.size());
    if (parts.size() > 1 && parts[part].name.empty()) {
      chosen += "image " + std::to_string(part + 1) + " of " + count + " (parts, pages or frames), ";
    } else if (parts.size() > 1) {
      chosen += PartLabel(parts[part], part) + " (" + std::to_string(part + 1) + " of " + count + "), ";
    }
    if (!prefix.empty()) chosen += "layer " + Quoted(prefix) + ", ";
    chosen += SourceOf(layer, 0) + ", " + SourceOf(layer, 1) + ", " + SourceOf(layer, 2) + ", " + SourceOf(layer, 3);
    if (by_position) chosen += " (its channels have no colour names: taken by position)";
    const bool parts_named = std::any_of(parts.begin(), parts.end(), [](const Part& p) { return !p.name.empty(); });
    // The hint appears only if some part has a name to give, because the option takes names and
    // not numbers.
    if (parts.size() > 1 && layer_name.empty() && parts_named) {
      chosen += "; --input-layer NAME takes another (" + Offered(parts) + ")";
    }
    layer.notes.push_back(chosen);
  }
  std::vector<std::string> unused;
  for (int c = 0; c < spec.nchannels; ++c) {
    // Entries of kNoChannel are -1 and cannot equal `c`, so a missing channel hides none from this
    // list.
    if (std::find(layer.channels.begin(), layer.channels.end(), c) == layer.channels.end()) {
      unused.push_back(spec.channelnames[static_cast<std::size_t>(c)]);
    }
  }
  if (!unused.empty()) layer.notes.push_back(what + ": channels not used: " + Joined(unused));
  return layer;
}

}  // namespace lumivane::cli
