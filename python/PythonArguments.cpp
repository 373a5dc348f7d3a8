/*
 * Turns Python keyword arguments into the command's render options and control settings.
 * ParseRendererArguments walks the keywords once: a name it knows fills a field of the options
 * after a type check, and any other name becomes a control whose value CommandLineText spells as
 * text. The small helpers above it do the checks and put the argument's name in the CliError they
 * throw. Booleans are kept apart from numbers throughout, because Python's bool is a kind of int
 * and would otherwise pass as 0 or 1.
 */
#include "python/PythonArguments.h"

#include <algorithm>

#include "cli/CliError.h"
#include "cli/TextParsing.h"

namespace py = pybind11;

namespace lumivane::python {
namespace {

std::string TypeName(const py::handle& value) { return py::str(py::type::of(value).attr("__name__")); }

// PyIndex_Check accepts whatever has `__index__`, so numpy's integer scalars pass as well as int.
// bool has it too, hence the test before it.
bool IsInteger(const py::handle& value) { return !py::isinstance<py::bool_>(value) && PyIndex_Check(value.ptr()) != 0; }

bool IsNumber(const py::handle& value) {
  // bool is tested here again because it also has `__float__`: without this, True would count as
  // the number 1. The `__float__` test admits numpy's float32 scalars, while a string has no such
  // method and is refused.
  return !py::isinstance<py::bool_>(value) &&
         (IsInteger(value) || PyFloat_Check(value.ptr()) || py::hasattr(value, "__float__"));
}

double Number(const py::handle& value, const std::string& name) {
  if (!IsNumber(value)) throw cli::CliError(name + " must be a number, not " + TypeName(value));
  return py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
}

long long Integer(const py::handle& value, const std::string& name) {
  if (!IsInteger(value)) throw cli::CliError(name + " must be a whole number, not " + TypeName(value));
  // The cast fails for an integer that does not fit 64 signed bits, such as 2**63; the message is
  // replaced by one with the argument's name.
  try {
    return py::int_(py::reinterpret_borrow<py::object>(value)).cast<long long>();
  } catch (const py::cast_error&) {
    throw cli::CliError(name + " is too large");
  }
}

std::string Text(const py::handle& value, const std::string& name) {
  if (!py::isinstance<py::str>(value)) throw cli::CliError(name + " must be a string, not " + TypeName(value));
  return value.cast<std::string>();
}

// A number as text that parses back to the same double (Python's repr is the shortest such).
std::string NumberText(const py::handle& value, const std::string& name) {
  // Integers are printed as integers and never pass through a double, which would round 2**53 + 1
  // to 2**53.
  if (IsInteger(value)) return py::str(py::int_(py::reinterpret_borrow<py::object>(value)));
  // Converting to a plain Python float first gives the repr of float, whatever type the value came
  // in.
  return py::repr(py::float_(Number(value, name)));
}

// The text is lowercased before the comparison, so "Best" matches "best", and the choices
// themselves must be written in lower case. The returned text is one of the choices, which lets
// callers test for one and take the other as given. Without a match the message quotes the text as
// it was passed and joins the choices as "draft or best".
std::string Choice(const py::handle& value, const std::string& name, std::initializer_list<const char*> choices) {
  const std::string text = cli::Lowercase(Text(value, name));
  std::string list;
  for (const char* choice : choices) {
    if (text == choice) return text;
    list += (list.empty() ? "" : " or ") + std::string(choice);
  }
  throw cli::CliError(name + " " + cli::Quoted(Text(value, name)) + " is not " + list);
}

// "W/H", (W, H) or a whole number W (W/1).
std::string PixelAspectText(const py::handle& value) {
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  if (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value)) {
    const py::sequence parts = py::reinterpret_borrow<py::sequence>(value);
    // A list or tuple of two becomes a fraction: (10, 11) gives "10/11". The parts are checked as
    // numbers only; their range is left to the parser of the text.
    if (parts.size() != 2) throw cli::CliError("pixel_aspect must be (width, height), 'W/H' or a whole number");
    return NumberText(parts[0], "pixel_aspect") + "/" + NumberText(parts[1], "pixel_aspect");
  }
  const double number = Number(value, "pixel_aspect");
  if (IsInteger(value) || number == static_cast<double>(static_cast<long long>(number))) {
    // A float with a whole value is spelt without its fraction, so 2.0 gives "2" and not "2.0".
    // The upper bound is the largest signed 32-bit integer. 0 and 1.5 both fall through to the
    // line below.
    if (number >= 1 && number <= 2147483647.0) return std::to_string(static_cast<long long>(number));
  }
  return NumberText(value, "pixel_aspect");  // refused by the command's parser, with its message
}

}  // namespace

// ParseRendererArguments makes the opposite replacement for controls. The two undo each other as
// long as a command-line name has no underscore of its own.
std::string PythonName(const std::string& command_line_name) {
  std::string name = command_line_name;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

std::string CommandLineText(const py::handle& value, const std::string& name) {
  // Tested before the numbers because IsNumber refuses booleans, so True would otherwise end at
  // the error below.
  if (py::isinstance<py::bool_>(value)) return value.cast<bool>() ? "on" : "off";
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  if (IsNumber(value)) return NumberText(value, name);
  if (py::isinstance<py::tuple>(value) || py::isinstance<py::list>(value)) {
    std::string text;
    for (const py::handle item : py::reinterpret_borrow<py::sequence>(value)) {
      // A nested tuple, a string or a boolean inside the tuple is refused here. An empty tuple
      // passes the loop untouched and gives empty text.
      if (!IsNumber(item)) throw cli::CliError(name + ": the parts of a tuple must be numbers, not " + TypeName(item));
      text += (text.empty() ? "" : ",") + NumberText(item, name);
    }
    return text;
  }
  throw cli::CliError(name + ": a " + TypeName(value) +
                      " is not a control value (use a number, a string, True/False, a tuple of numbers, or a dict "
                      "{seconds: value} of keyframes)");
}

// ParseRendererArguments has no case for `time`: left among its keywords, it would become a
// control of that name. None is refused here as not being a number.
double TimeArgument(const py::kwargs& kwargs) { return kwargs.contains("time") ? Number(kwargs["time"], "time") : 0.0; }

// Options that are not passed keep the values RenderOptions starts with. Controls are appended in
// the order the keywords are iterated, and a dict's keyframes in the dict's order, not sorted by
// time.
RendererArguments ParseRendererArguments(const py::kwargs& kwargs) {
  RendererArguments arguments;
  cli::RenderOptions& options = arguments.options;
  for (const auto& [key, value] : kwargs) {
    const std::string name = py::str(key);
    if (name == "fps") {
      options.fps = Number(value, name);
    } else if (name == "shutter_angle") {
      options.shutter_angle = Number(value, name);
    } else if (name == "shutter_phase") {
      options.shutter_phase = Number(value, name);
    } else if (name == "depth") {
      if (!value.is_none()) {
        // Checked by the command's own rule when the renderer is made.
        const long long depth = Integer(value, name);
        // Clamped before the narrowing so that a huge value cannot wrap into a valid one:
        // 4294967304 cast straight to int would become 8, but here it becomes 1048576 and is still
        // there for the later check to judge.
        options.depth = static_cast<int>(std::clamp<long long>(depth, -1, 1 << 20));
      }
    } else if (name == "quality") {
      options.quality = Choice(value, name, {"draft", "best"}) == "draft" ? PF_Quality_LO : PF_Quality_HI;
    } else if (name == "downsample") {
      // None is refused here, unlike for depth and threads, where it stands for the default.
      const long long downsample = Integer(value, name);
      options.downsample = static_cast<int>(std::clamp<long long>(downsample, -1, 1 << 20));  // checked as --downsample
    } else if (name == "pixel_aspect") {
      options.pixel_aspect = PixelAspectText(value);
    } else if (name == "path") {
      options.path = Choice(value, name, {"smart", "legacy"}) == "legacy" ? standalone::RenderPath::kLegacy
                                                                          : standalone::RenderPath::kSmart;
    } else if (name == "threads") {
      if (!value.is_none()) {
        const long long threads = Integer(value, name);
        // Checked while still 64 bits wide, so the cast to int below cannot change the value.
        if (threads < 1 || threads > 1024) {
          throw cli::CliError("threads " + std::to_string(threads) + " is outside the range 1 to 1024");
        }
        options.threads = static_cast<int>(threads);
      }
    } else if (name == "premultiplied") {
      // Taken from the Python value itself and not through text, so 1, 0 and "on" are refused.
      if (!py::isinstance<py::bool_>(value)) throw cli::CliError("premultiplied must be True or False");
      arguments.premultiplied = value.cast<bool>();
    } else {
      // A control: its command-line name, and a value or a dict of keyframes.
      std::string control = name;
      // Only `control` gets the dashes; `name` keeps the underscores, so messages show the
      // argument as the caller typed it.
      for (char& c : control) {
        if (c == '_') c = '-';
      }
      if (py::isinstance<py::dict>(value)) {
        const py::dict keys = py::reinterpret_borrow<py::dict>(value);
        // An empty dict would add no setting, and the argument would be dropped without a word.
        if (keys.empty()) throw cli::CliError(name + ": the keyframe dict is empty");
        for (const auto& [seconds, key_value] : keys) {
          // Keyframes of one control are separate settings that share its name: {0: 10, 1.5: 20}
          // adds two, at 0 and 1.5 seconds.
          cli::ControlSetting setting;
          setting.name = control;
          setting.seconds = Number(seconds, name + ": a keyframe time (seconds)");
          setting.value = CommandLineText(key_value, name);
          arguments.controls.push_back(std::move(setting));
        }
      } else {
        // `seconds` is not assigned for a plain value, which is how the setting differs from a
        // keyframe.
        cli::ControlSetting setting;
        setting.name = control;
        setting.value = CommandLineText(value, name);
        arguments.controls.push_back(std::move(setting));
      }
    }
  }
  return arguments;
}

// The defaults in this text are not read by the parser. When a default changes in RenderOptions or
// RendererArguments, the signature here and in kRenderDoc has to be changed by hand.
const char* const kRendererDoc = R"(Renderer(*, fps=24, shutter_angle=0, shutter_phase=0, depth=None, quality="best",
         downsample=1, pixel_aspect=1, path="smart", threads=None, premultiplied=False, **controls)

Renders frames of one shot: the host, its controls and its worlds stay alive from frame to frame.
Settings and controls are those of `lumivane render` (controls by their command-line names with
underscores; a dict {seconds: value} sets keyframes) and are checked here, with the command's
messages (ValueError).)";

const char* const kRenderMethodDoc = R"(render(image, *, time=0.0, out=None) -> numpy.ndarray

The frame at `time` seconds over `image` (height x width x 4, 3 or 1, or height x width; uint8,
uint16 0-65535 or float32), as a height x width x 4 array of the same dtype (at the reduced size
with downsample). With `out`, a writeable, C-contiguous array of that shape and dtype, the frame
is written into it and `out` is returned: a loop over a shot then reuses one array. `out` may be
`image` itself; a frame that fails leaves it as it was. Float colour is straight unless the
Renderer was made with premultiplied=True (then both ways). The GIL is released while the frame
renders.)";

const char* const kRenderDoc = R"(render(image, *, time=0.0, out=None, fps=24, shutter_angle=0, shutter_phase=0,
       depth=None, quality="best", downsample=1, pixel_aspect=1, path="smart", threads=None,
       premultiplied=False, **controls) -> numpy.ndarray

One frame of the effect over `image`, as `lumivane render` gives it for a file of the same samples.
See Renderer for the settings and controls, Renderer.render for the arrays.)";

}  // namespace lumivane::python
