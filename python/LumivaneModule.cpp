// The `lumivane` Python module: the effect over numpy arrays, in process, through the same host,
// settings, control parsers and errors as the command.
#include <cstdint>
#include <memory>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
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
  // Lists and other sequences are refused, not converted: the renderer reads the caller's memory
  // in place.
  if (!py::isinstance<py::array>(object)) {
    throw cli::CliError("image must be a numpy array (height x width x channels), not " +
                        std::string(py::str(py::type::of(object).attr("__name__"))));
  }
  const py::array array = py::reinterpret_borrow<py::array>(object);
  ArrayImage image;
  const py::dtype dtype = array.dtype();
  // dtype equality includes byte order, so a byte-swapped uint16 or float32 array falls through to
  // the error.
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
  // A 2-D array is one grey channel: shape (1080, 1920) gives height 1080, width 1920, channels 1
  // and a channel stride of 0, which is enough because channel 0 is the only one read.
  image.height = array.shape(0);
  image.width = array.shape(1);
  image.channels = array.ndim() == 3 ? array.shape(2) : 1;
  image.row_stride = array.strides(0);
  image.column_stride = array.strides(1);
  image.channel_stride = array.ndim() == 3 ? array.strides(2) : 0;
  // The address of element [0, 0, 0], which in a flipped view is not the lowest one; the strides,
  // in bytes, may then be negative. The pointer owns nothing, so the caller's object must outlive
  // the ArrayImage.
  image.first = static_cast<const std::byte*>(array.data());
  // Checked before returning, since OutputSize narrows height and width to A_long.
  CheckArrayImage(image);
  return image;
}

// The reverse of the dtype choice in ImageOf, so a new frame has the image's own dtype. The throw
// is reached only by a value outside the enum.
py::dtype DtypeOf(SampleType type) {
  switch (type) {
    case SampleType::k8:
      return py::dtype::of<std::uint8_t>();
    case SampleType::k16:
      return py::dtype::of<std::uint16_t>();
    case SampleType::kFloat:
      return py::dtype::of<float>();
  }
  throw cli::CliError(cli::ErrorKind::kInternal, "unknown sample type");
}

std::string ShapeText(const py::array& array) {
  std::string text = "(";
  for (py::ssize_t axis = 0; axis < array.ndim(); ++axis) {
    text += (axis == 0 ? "" : ", ") + std::to_string(array.shape(axis));
  }
  return text + (array.ndim() == 1 ? ",)" : ")");
}

// The caller's array for the frame: height x width x 4 of the image's dtype, writeable, aligned
// and C-contiguous, since the frame is written into it row after row. Throws CliError (a
// ValueError) naming what does not fit.
py::array OutputArray(const py::object& object, FrameSize size, SampleType type) {
  if (!py::isinstance<py::array>(object)) {
    throw cli::CliError("out must be a numpy array, not " +
                        std::string(py::str(py::type::of(object).attr("__name__"))));
  }
  const py::array out = py::reinterpret_borrow<py::array>(object);
  const py::dtype wanted = DtypeOf(type);
  // Checked first, so the item size used in the alignment test below is 1, 2 or 4.
  if (!out.dtype().equal(wanted)) {
    throw cli::CliError("out has dtype " + std::string(py::str(py::handle(out.dtype()))) + "; the frame of a " +
                        std::string(py::str(py::handle(wanted))) + " image is " +
                        std::string(py::str(py::handle(wanted))));
  }
  const std::string frame_shape = "(" + std::to_string(size.height) + ", " + std::to_string(size.width) + ", 4)";
  if (out.ndim() != 3 || out.shape(0) != size.height || out.shape(1) != size.width || out.shape(2) != 4) {
    throw cli::CliError("out has shape " + ShapeText(out) + "; the frame is " + frame_shape);
  }
  if (!out.writeable()) throw cli::CliError("out is read-only");
  if ((out.flags() & py::array::c_style) == 0) {
    throw cli::CliError("out is not C-contiguous (make it with numpy.empty(" + frame_shape + ", dtype))");
  }
  // Contiguous memory can still start at an unsuitable address: a float32 array at address 1002
  // leaves 1002 % 4 = 2 and is refused, while uint8 passes at any address.
  if (reinterpret_cast<std::uintptr_t>(out.data()) % static_cast<std::uintptr_t>(out.itemsize()) != 0) {
    throw cli::CliError("out is not aligned to its dtype");
  }
  return out;
}

// A Renderer as Python holds it: the renderer keeps the array alive while the frame renders.
class PyRenderer {
 public:
  explicit PyRenderer(const py::kwargs& kwargs) {
    RendererArguments arguments = ParseRendererArguments(kwargs);
    // Settings and controls are checked in this constructor, so a bad argument raises when the
    // Renderer is made, not at its first frame.
    renderer_ = std::make_unique<ArrayRenderer>(&MainEntry, arguments.options, std::move(arguments.controls),
                                                arguments.premultiplied);
  }

  // The frame over the image, written into `out_object` when it is an array (and returned), else
  // into a new array.
  py::array Render(const py::object& image_object, double seconds, const py::object& out_object) {
    const ArrayImage image = ImageOf(image_object);
    const FrameSize size = renderer_->OutputSize(image);
    py::array out = out_object.is_none() ? py::array(DtypeOf(image.type), {size.height, size.width, std::int64_t{4}})
                                         : OutputArray(out_object, size, image.type);
    // Fetched while the GIL is held, because mutable_data looks at the array object and throws if
    // it is read-only.
    void* samples = out.mutable_data();
    {
      // Other Python threads run during the frame, and one waiting for the renderer's mutex does
      // not hold up the interpreter. If Render throws, the GIL is taken back as the scope unwinds,
      // before the error is turned into a Python exception.
      const py::gil_scoped_release released;
      renderer_->Render(image, seconds, samples);
    }
    return out;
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
    // An absent limit becomes None. Both branches are wrapped as py::object because the
    // conditional needs one common type.
    entry["min"] = control.valid_min ? py::object(py::float_(*control.valid_min)) : py::none();
    entry["max"] = control.valid_max ? py::object(py::float_(*control.valid_max)) : py::none();
    entry["slider_min"] = control.slider_min ? py::object(py::float_(*control.slider_min)) : py::none();
    entry["slider_max"] = control.slider_max ? py::object(py::float_(*control.slider_max)) : py::none();
    // The default keeps a natural Python type: a number where the control has one, True or False
    // for a checkbox ("on" gives True), text otherwise.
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
  // Static, so the translator below can use it without a capture: pybind11 takes the translator as
  // a plain function pointer. Based on RuntimeError, so `except RuntimeError` catches effect
  // failures and internal ones alike.
  static py::exception<cli::CliError> effect_error(m, "EffectError", PyExc_RuntimeError);
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      // An exception that is not a CliError leaves this function again, and pybind11 passes it to
      // the next translator.
      if (failure) std::rethrow_exception(failure);
    } catch (const cli::CliError& error) {
      switch (error.kind()) {
        case cli::ErrorKind::kEffect:
          effect_error(error.what());
          return;
        case cli::ErrorKind::kInternal:
          PyErr_SetString(PyExc_RuntimeError, error.what());
          return;
        default:
          PyErr_SetString(PyExc_ValueError, error.what());
          return;
      }
    }
  });

  py::class_<PyRenderer>(m, "Renderer", kRendererDoc)
      .def(py::init<const py::kwargs&>())
      .def("render", &PyRenderer::Render, py::arg("image"), py::kw_only(), py::arg("time") = 0.0,
           py::arg("out") = py::none(), kRenderMethodDoc);

  m.def(
      "render",
      [](const py::object& image, const py::kwargs& kwargs) {
        const double seconds = TimeArgument(kwargs);
        const py::object out = kwargs.contains("out") ? py::object(kwargs["out"]) : py::object(py::none());
        // `time` and `out` belong to the frame, not the renderer, so they are filtered out into a
        // fresh dict before the rest is parsed as settings and controls.
        py::kwargs rest;
        for (const auto& item : kwargs) {
          const std::string name = py::str(item.first);
          if (name != "time" && name != "out") rest[item.first] = item.second;
        }
        // Lives for this one call, so each call sets up the host anew: once at 1 x 1 for the
        // checks and once at the array's size. The returned array holds its own reference and
        // outlives it.
        PyRenderer renderer(rest);
        return renderer.Render(image, seconds, out);
      },
      py::arg("image"), kRenderDoc);
  m.def("params", &Params, "The controls as data: name, option, label, type, range, default, choices, description.");
  m.def(
      "about", [] { return cli::AboutText(&MainEntry); }, "The effect's about text, as `lumivane about` prints it.");
  m.attr("__version__") = lumivane::build_version::kText;
}
