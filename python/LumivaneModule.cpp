// The `lumivane` Python module: the effect over numpy arrays, in process, through the same host,
// settings, control parsers and errors as the command.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/CliError.h"
#include "cli/InfoCommands.h"
#include "cli/TextParsing.h"
#include "generated/Version.h"
#include "host/MainEntry.h"
#include "python/ArrayRenderer.h"
#include "python/PythonArguments.h"

namespace py = pybind11;

namespace lumivane::python {
namespace {

// The array's samples, rows, columns and channels as the renderer reads them. Throws CliError
// (a ValueError) for anything that is not an image array.
ArrayImage ImageOf(const py::object& object) {
  if (!py::isinstance<py::array>(object)) {
    throw cli::CliError("image must be a numpy array (height x width x channels), not " +
                        std::string(py::str(py::type::of(object).attr("__name__"))));
  }
  const py::array array = py::reinterpret_borrow<py::array>(object);
  ArrayImage image;
  const py::dtype dtype = array.dtype();
  if (dtype.equal(py::dtype::of<std::uint8_t>())) {
    image.type = SampleType::k8;
  } else if (dtype.equal(py::dtype::of<std::uint16_t>())) {
    image.type = SampleType::k16;
  } else if (dtype.equal(py::dtype::of<float>())) {
    image.type = SampleType::kFloat;
  } else {
    throw cli::CliError("the image array's dtype is " + std::string(py::str(py::handle(dtype))) +
                        "; use uint8, uint16 (0-65535) or float32 in the machine's byte order");
  }
  if (array.ndim() != 2 && array.ndim() != 3) {
    throw cli::CliError("the image array has " + std::to_string(array.ndim()) +
                        " dimensions; use height x width x channels (or height x width for grey)");
  }
  image.height = array.shape(0);
  image.width = array.shape(1);
  image.channels = array.ndim() == 3 ? array.shape(2) : 1;
  image.row_stride = array.strides(0);
  image.column_stride = array.strides(1);
  image.channel_stride = array.ndim() == 3 ? array.strides(2) : 0;
  image.first = static_cast<const std::byte*>(array.data());
  CheckArrayImage(image);
  return image;
}

py::array ArrayOf(RenderedFrame frame, SampleType type) {
  const auto wrap = [&](auto sample) -> py::array {
    using Sample = decltype(sample);
    Sample* data = reinterpret_cast<Sample*>(frame.samples.get());
    py::capsule owner(frame.samples.release(), [](void* p) { delete[] static_cast<std::byte*>(p); });
    return py::array_t<Sample>({frame.height, frame.width, std::int64_t{4}}, data, owner);
  };
  switch (type) {
    case SampleType::k8: return wrap(std::uint8_t{});
    case SampleType::k16: return wrap(std::uint16_t{});
    case SampleType::kFloat: return wrap(float{});
  }
  throw cli::CliError(cli::ErrorKind::kInternal, "unknown sample type");
}

// A Renderer as Python holds it: the renderer keeps the array alive while the frame renders.
class PyRenderer {
 public:
  explicit PyRenderer(const py::kwargs& kwargs) {
    RendererArguments arguments = ParseRendererArguments(kwargs);
    renderer_ = std::make_unique<ArrayRenderer>(&MainEntry, arguments.options, std::move(arguments.controls),
                                                arguments.premultiplied);
  }

  py::array Render(const py::object& image_object, double seconds) {
    const ArrayImage image = ImageOf(image_object);
    RenderedFrame frame;
    {
      const py::gil_scoped_release released;
      frame = renderer_->Render(image, seconds);
    }
    return ArrayOf(std::move(frame), image.type);
  }

 private:
  std::unique_ptr<ArrayRenderer> renderer_;
};

py::list Params() {
  py::list list;
  for (const cli::ControlInfo& control : cli::DescribeControls(&MainEntry)) {
    py::dict entry;
    entry["name"] = PythonName(control.command_line_name);
    entry["option"] = control.command_line_name;
    entry["label"] = control.panel_name;
    entry["index"] = control.index;
    entry["type"] = control.type;
    entry["min"] = control.valid_min ? py::object(py::float_(*control.valid_min)) : py::none();
    entry["max"] = control.valid_max ? py::object(py::float_(*control.valid_max)) : py::none();
    entry["slider_min"] = control.slider_min ? py::object(py::float_(*control.slider_min)) : py::none();
    entry["slider_max"] = control.slider_max ? py::object(py::float_(*control.slider_max)) : py::none();
    if (control.default_number) {
      entry["default"] = *control.default_number;
    } else if (control.type == "checkbox") {
      entry["default"] = control.default_text == "on";
    } else {
      entry["default"] = control.default_text;
    }
    entry["range"] = control.range;
    entry["choices"] = control.choices.empty() ? py::object(py::none()) : py::object(py::cast(control.choices));
    entry["description"] = control.description;
    entry["can_vary_in_time"] = control.can_vary_in_time;
    list.append(entry);
  }
  return list;
}

}  // namespace
}  // namespace lumivane::python

PYBIND11_MODULE(lumivane, m) {
  using namespace lumivane::python;
  namespace cli = lumivane::cli;
  m.doc() =
      "Lumivane: the light-rays effect over numpy arrays, with the same host, controls and frames as the "
      "lumivane command.";
  static py::exception<cli::CliError> effect_error(m, "EffectError", PyExc_RuntimeError);
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      if (failure) std::rethrow_exception(failure);
    } catch (const cli::CliError& error) {
      switch (error.kind()) {
        case cli::ErrorKind::kEffect: effect_error(error.what()); return;
        case cli::ErrorKind::kInternal: PyErr_SetString(PyExc_RuntimeError, error.what()); return;
        default: PyErr_SetString(PyExc_ValueError, error.what()); return;
      }
    }
  });

  py::class_<PyRenderer>(m, "Renderer", kRendererDoc)
      .def(py::init<const py::kwargs&>())
      .def("render", &PyRenderer::Render, py::arg("image"), py::kw_only(), py::arg("time") = 0.0, kRenderMethodDoc);

  m.def(
      "render",
      [](const py::object& image, const py::kwargs& kwargs) {
        const double seconds = TimeArgument(kwargs);
        py::kwargs rest;
        for (const auto& item : kwargs) {
          if (py::str(item.first).cast<std::string>() != "time") rest[item.first] = item.second;
        }
        PyRenderer renderer(rest);
        return renderer.Render(image, seconds);
      },
      py::arg("image"), kRenderDoc);
  m.def("params", &Params, "The controls as data: name, option, label, type, range, default, choices, description.");
  m.def(
      "about", [] { return cli::AboutText(&MainEntry); }, "The effect's about text, as `lumivane about` prints it.");
  m.attr("__version__") = lumivane::build_version::kText;
}
