// The keyword arguments of lumivane.render and lumivane.Renderer: the render options by their
// Python names, the controls by their command-line names with underscores, each value turned into
// the text the command line would carry, so the command's parsers check and convert it.
#pragma once

#include <pybind11/pybind11.h>
#include <string>
#include <vector>

#include "cli/ControlValues.h"
#include "cli/RenderCommand.h"

namespace lumivane::python {

struct RendererArguments {
  cli::RenderOptions options;
  std::vector<cli::ControlSetting> controls;
  bool premultiplied = false;
};

// Throws CliError (a ValueError) for a value of the wrong kind or outside its range; an unknown
// control is refused later, by the command's own check, when the controls are applied.
RendererArguments ParseRendererArguments(const pybind11::kwargs& kwargs);

// The `time` keyword in seconds (0 when absent).
double TimeArgument(const pybind11::kwargs& kwargs);

// "warp-softness" -> "warp_softness".
std::string PythonName(const std::string& command_line_name);

// The value as the command line would spell it: True "on", 60 "60", 0.25 "0.25" (shortest exact
// form), (960, 540) "960,540", a string as it is.
std::string CommandLineText(const pybind11::handle& value, const std::string& name);

extern const char* const kRendererDoc;
extern const char* const kRenderMethodDoc;
extern const char* const kRenderDoc;

}  // namespace lumivane::python
