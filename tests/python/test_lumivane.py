"""The lumivane module against the lumivane command: the same pixels in an array and in a file
give the same frame, byte for byte; bad calls raise with the command's own messages; odd arrays
render like their contiguous copies; Renderers in threads give the frames they give alone."""

import os
import subprocess
import threading

import numpy as np
import OpenImageIO as oiio
import pytest

import lumivane

COMMAND = os.environ.get("LUMIVANE_COMMAND", "lumivane")
HEIGHT, WIDTH = 36, 52


def picture(dtype, channels=4):
    """Soft coloured blobs with partial alpha over transparency, every channel varied, in the
    dtype's own range (odd 16-bit values, float colours a little above 1 in places)."""
    y, x = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float64)
    blob = np.exp(-(((x - 30) / 9) ** 2 + ((y - 15) / 7) ** 2))
    red = 0.2 + 0.8 * blob
    green = (x / WIDTH) * 0.9
    blue = 0.5 + 0.5 * np.sin(y / 3)
    alpha = np.clip(blob * 1.3 + (x % 7) / 40, 0, 1)
    rgba = np.stack([red, green, blue, alpha], axis=-1)
    if channels == 3:
        rgba = rgba[..., :3]
    elif channels == 1:
        rgba = rgba[..., :1]
    if dtype == np.uint8:
        return np.round(rgba * 255).astype(np.uint8)
    if dtype == np.uint16:
        return (np.round(rgba * 65535).astype(np.uint16) | 1)
    out = rgba.astype(np.float32)
    out[..., :min(3, channels)] *= np.float32(1.1)
    return out


OIIO_TYPE = {np.uint8: "uint8", np.uint16: "uint16", np.float32: "float"}


def write_file(path, pixels):
    """The samples as they are: straight alpha in PNG and TIFF, as given in OpenEXR."""
    spec = oiio.ImageSpec(pixels.shape[1], pixels.shape[0], pixels.shape[2] if pixels.ndim == 3 else 1,
                          OIIO_TYPE[pixels.dtype.type])
    spec.attribute("oiio:UnassociatedAlpha", 1)
    out = oiio.ImageOutput.create(str(path))
    assert out.open(str(path), spec), oiio.geterror()
    assert out.write_image(pixels), out.geterror()
    out.close()


def read_file(path, dtype):
    config = oiio.ImageSpec()
    config.attribute("oiio:UnassociatedAlpha", 1)
    image = oiio.ImageInput.open(str(path), config)
    assert image, oiio.geterror()
    pixels = image.read_image(OIIO_TYPE[dtype])
    image.close()
    return pixels


def command_render(tmp_path, pixels, extension, arguments=(), sets=()):
    """The command's frame of a file holding `pixels`, read back in their dtype."""
    source = tmp_path / f"in.{extension}"
    target = tmp_path / f"out.{extension}"
    write_file(source, pixels)
    command = [COMMAND, "render", str(source), "-o", str(target), "-q", *arguments]
    for setting in sets:
        command += ["--set", setting]
    subprocess.run(command, check=True, capture_output=True, timeout=60)
    return read_file(target, pixels.dtype.type)


def command_error(tmp_path, pixels, arguments):
    """The message of the command's refusal (its 'lumivane: error: ' line) of a file of `pixels`."""
    source = tmp_path / "in.png"
    write_file(source, pixels)
    run = subprocess.run([COMMAND, "render", str(source), "-o", str(tmp_path / "out.png"), "-q", *arguments],
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 2, run.stderr
    assert not (tmp_path / "out.png").exists()
    prefix = "lumivane: error: "
    line = run.stderr.strip().splitlines()[-1]
    assert line.startswith(prefix), run.stderr
    return line[len(prefix):]


LOOK = dict(radius=60, warp_softness=25, center=(20, 14), intensity=140)
LOOK_SETS = ["radius=60", "warp-softness=25", "center=20,14", "intensity=140"]
STYLED = dict(shape="square", color="#ff8010", color_from_source=False, transfer_mode="screen", direction=30.5)
STYLED_SETS = ["shape=square", "color=#ff8010", "color-from-source=off", "transfer-mode=screen", "direction=30.5"]


# dtype, channels, file, premultiplied, keyword options, command flags, controls, --set texts
SAME_AS_COMMAND = [
    ("8-bit RGBA PNG", np.uint8, 4, "png", False, {}, [], LOOK, LOOK_SETS),
    ("8-bit RGBA PNG, styled", np.uint8, 4, "png", False, {}, [], STYLED, STYLED_SETS),
    ("8-bit RGB PNG", np.uint8, 3, "png", False, {}, [], LOOK, LOOK_SETS),
    ("8-bit grey PNG", np.uint8, 1, "png", False, {}, [], LOOK, LOOK_SETS),
    ("16-bit PNG, float render", np.uint16, 4, "png", False, {}, [], LOOK, LOOK_SETS),
    ("16-bit PNG at the host's 16 bits", np.uint16, 4, "png", False, dict(depth=16), ["--depth", "16", "--bits", "16"],
     LOOK, LOOK_SETS),
    ("float EXR, premultiplied", np.float32, 4, "exr", True, {}, [], LOOK, LOOK_SETS),
    ("float EXR, float colour", np.float32, 4, "exr", True, {}, [], dict(color=(1.5, 0.25, 0.0), color_from_source=False),
     ["color=1.5,0.25,0.0", "color-from-source=off"]),
    ("8-bit, float colour and centre in percent", np.uint8, 4, "png", False, {}, [],
     dict(color=(1.0, 0.5, 0.0), color_from_source=False, center="25%,75%"),
     ["color=1.0,0.5,0.0", "color-from-source=off", "center=25%,75%"]),
    ("float TIFF, straight", np.float32, 4, "tif", False, {}, [], STYLED, STYLED_SETS),
    ("8-bit, draft, downsampled, legacy path", np.uint8, 4, "png", False,
     dict(quality="draft", downsample=2, path="legacy", pixel_aspect=(10, 11)),
     ["--quality", "draft", "--downsample", "2", "--path", "legacy", "--pixel-aspect", "10/11"], LOOK, LOOK_SETS),
    ("keyframes with motion blur", np.uint8, 4, "png", False,
     dict(time=0.5, fps=24, shutter_angle=180, shutter_phase=-90, radius={0: 20, 1.0: 90}, direction={0.25: 0, 0.75: 45}),
     ["--time", "0.5", "--fps", "24", "--shutter-angle", "180", "--shutter-phase", "-90"],
     dict(center=(20, 14)), ["radius@0=20", "radius@1=90", "direction@0.25=0", "direction@0.75=45", "center=20,14"]),
    ("float keyframes, 23.976 frames/s", np.float32, 4, "exr", True,
     dict(time=1.25, fps=24000 / 1001, shutter_angle=360, intensity={1: 50, 2: 300}),
     ["--time", "1.25", "--fps", repr(24000 / 1001), "--shutter-angle", "360"],
     dict(radius=70), ["intensity@1=50", "intensity@2=300", "radius=70"]),
]


@pytest.mark.parametrize("case", SAME_AS_COMMAND, ids=[c[0] for c in SAME_AS_COMMAND])
def test_render_equals_the_commands_render_of_the_same_pixels(tmp_path, case):
    _, dtype, channels, extension, premultiplied, options, flags, controls, sets = case
    pixels = picture(dtype, channels)
    expected = command_render(tmp_path, pixels, extension, flags, sets)
    given = pixels if channels > 1 else pixels[..., 0]  # grey as a plain height x width array
    frame = lumivane.render(given, premultiplied=premultiplied, **options, **controls)
    assert frame.dtype == pixels.dtype
    assert frame.shape == expected.shape
    assert frame.tobytes() == expected.tobytes()


def test_a_renderer_gives_each_frame_of_a_shot_as_the_command_does(tmp_path):
    pixels = picture(np.uint8)
    renderer = lumivane.Renderer(shutter_angle=180, radius={0: 10, 1: 80}, center={0: (5, 5), 1: (45, 30)})
    for seconds in (0.0, 0.5, 1.0, 0.5):
        expected = command_render(tmp_path, pixels, "png", ["--time", repr(seconds), "--shutter-angle", "180"],
                                  ["radius@0=10", "radius@1=80", "center@0=5,5", "center@1=45,30"])
        assert renderer.render(pixels, time=seconds).tobytes() == expected.tobytes()
    # Another size and depth on the same renderer: set up again for it.
    small = np.ascontiguousarray(picture(np.float32)[:20, :30])
    expected = command_render(tmp_path, small, "tif", ["--time", "0.5", "--shutter-angle", "180"],
                              ["radius@0=10", "radius@1=80", "center@0=5,5", "center@1=45,30"])
    assert renderer.render(small, time=0.5).tobytes() == expected.tobytes()


def odd_layouts(pixels):
    """The same picture held in other memory layouts, each with the contiguous picture it holds."""
    mirrored = np.ascontiguousarray(pixels[::-1, ::-1])
    yield "strided rows and columns", pixels[::2, ::3], np.ascontiguousarray(pixels[::2, ::3])
    yield "negative strides", mirrored[::-1, ::-1], pixels
    yield "channels reversed", np.ascontiguousarray(pixels[..., ::-1])[..., ::-1], pixels
    yield "Fortran order", np.asfortranarray(pixels), pixels
    read_only = pixels.copy()
    read_only.setflags(write=False)
    yield "read-only", read_only, pixels
    yield "one pixel broadcast", np.broadcast_to(pixels[10, 20], pixels.shape), np.tile(pixels[10, 20], pixels.shape[:2] + (1,))
    # Samples one byte off their alignment, as a buffer read at an odd offset gives them.
    raw = np.zeros(pixels.nbytes + 1, np.uint8)
    unaligned = np.frombuffer(raw.data, pixels.dtype, pixels.size, offset=1).reshape(pixels.shape)
    raw[1:] = pixels.view(np.uint8).ravel()
    yield "unaligned", unaligned, pixels


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16, np.float32])
def test_any_memory_layout_renders_as_its_contiguous_copy(dtype):
    pixels = picture(dtype)
    for name, array, contiguous in odd_layouts(pixels):
        before = array.copy()
        frame = lumivane.render(array, **LOOK)
        assert frame.tobytes() == lumivane.render(contiguous, **LOOK).tobytes(), name
        assert np.array_equal(array, before), name + ": the input changed"


def non_finite_picture():
    """The float picture with NaN, infinite and huge samples, and a colour that overflows to
    infinity when unpremultiplied."""
    pixels = picture(np.float32)
    pixels[5:9, 5:40] = np.nan
    pixels[20, :, 0] = np.inf
    pixels[21, :, 3] = -np.inf
    pixels[22, :, 1] = np.float32(3e38)
    # A tiny alpha under a bright colour: unpremultiplied, the colour overflows to infinity.
    pixels[25, :, 3] = np.float32(1e-38)
    pixels[25, :, 0] = np.float32(1e3)
    return pixels


@pytest.mark.parametrize("extension,premultiplied", [("tif", False), ("exr", True)])
def test_nan_and_infinite_floats_are_contained_as_by_the_command(tmp_path, extension, premultiplied):
    pixels = non_finite_picture()
    # Brightened rays from a huge pixel at the centre, added over the layer, pass the float range:
    # the frame holds the largest float there.
    pixels[14, 20] = (1e38, 1e38, 1e38, 1.0)
    sets = [text for text in LOOK_SETS if not text.startswith("intensity")] + [
        "intensity=10000", "allow-brightening=on", "transfer-mode=add"]
    expected = command_render(tmp_path, pixels, extension, [], sets)
    frame = lumivane.render(pixels, premultiplied=premultiplied,
                            **dict(LOOK, intensity=10000, allow_brightening=True, transfer_mode="add"))
    assert frame.tobytes() == expected.tobytes()
    assert np.isfinite(frame).all()
    assert (frame == np.finfo(np.float32).max).any()


@pytest.mark.parametrize("extension,premultiplied,depth", [("tif", False, 8), ("exr", True, 16)])
def test_nan_and_infinite_floats_rendered_at_8_and_16_bits_give_the_commands_frame(tmp_path, extension, premultiplied,
                                                                                    depth):
    # The samples become 8 or 16-bit layer pixels through the image library's conversion, as the
    # command's file does.
    pixels = non_finite_picture()
    expected = command_render(tmp_path, pixels, extension, ["--depth", str(depth), "--bits", "32"], LOOK_SETS)
    frame = lumivane.render(pixels, premultiplied=premultiplied, depth=depth, **LOOK)
    assert frame.tobytes() == expected.tobytes()
    assert np.isfinite(frame).all()


def test_a_frame_with_nan_samples_gives_0_there_as_by_the_command(tmp_path):
    # Huge pixels screened over the layer: the blend of infinite rays makes NaN samples.
    pixels = picture(np.float32)
    pixels[14, 20] = (3e38, 3e38, 3e38, 1.0)
    controls = dict(LOOK, intensity=10000, allow_brightening=True, transfer_mode="screen")
    sets = [text for text in LOOK_SETS if not text.startswith("intensity")] + [
        "intensity=10000", "allow-brightening=on", "transfer-mode=screen"]
    expected = command_render(tmp_path, pixels, "tif", [], sets)
    frame = lumivane.render(pixels, **controls)
    assert frame.tobytes() == expected.tobytes()
    assert np.isfinite(frame).all()


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16, np.float32])
def test_a_frame_rendered_into_out_is_the_frame_returned(dtype):
    pixels = picture(dtype)
    expected = lumivane.render(pixels, **LOOK)
    renderer = lumivane.Renderer(**LOOK)
    out = np.full(expected.shape, 7, dtype)
    assert renderer.render(pixels, out=out) is out
    assert out.tobytes() == expected.tobytes()
    # Into the same array again, and into the image itself: the layer is read before the frame is written.
    assert renderer.render(pixels, out=out).tobytes() == expected.tobytes()
    in_place = pixels.copy()
    assert lumivane.render(in_place, out=in_place, **LOOK) is in_place
    assert in_place.tobytes() == expected.tobytes()
    # Downsampled: the frame's own size.
    half = lumivane.render(pixels, downsample=2, **LOOK)
    assert half.shape == ((HEIGHT + 1) // 2, (WIDTH + 1) // 2, 4)
    out = np.empty_like(half)
    assert lumivane.render(pixels, downsample=2, out=out, **LOOK).tobytes() == half.tobytes()


def read_only(array):
    array.setflags(write=False)
    return array


def unaligned_frame():
    raw = np.zeros(HEIGHT * WIDTH * 4 * 4 + 1, np.uint8)
    return np.frombuffer(raw.data, np.float32, HEIGHT * WIDTH * 4, offset=1).reshape(HEIGHT, WIDTH, 4)


BAD_OUTS = [
    ("a list", np.float32, lambda: [0.0] * 4, "out must be a numpy array, not list"),
    ("another dtype", np.uint8, lambda: np.zeros((HEIGHT, WIDTH, 4), np.uint16),
     "out has dtype uint16; the frame of a uint8 image is uint8"),
    ("three channels", np.float32, lambda: np.zeros((HEIGHT, WIDTH, 3), np.float32),
     f"out has shape ({HEIGHT}, {WIDTH}, 3); the frame is ({HEIGHT}, {WIDTH}, 4)"),
    ("rows and columns swapped", np.uint8, lambda: np.zeros((WIDTH, HEIGHT, 4), np.uint8),
     f"out has shape ({WIDTH}, {HEIGHT}, 4); the frame is ({HEIGHT}, {WIDTH}, 4)"),
    ("flat", np.uint8, lambda: np.zeros(HEIGHT * WIDTH * 4, np.uint8),
     f"out has shape ({HEIGHT * WIDTH * 4},); the frame is ({HEIGHT}, {WIDTH}, 4)"),
    ("read-only", np.uint16, lambda: read_only(np.zeros((HEIGHT, WIDTH, 4), np.uint16)), "out is read-only"),
    ("Fortran order", np.float32, lambda: np.asfortranarray(np.zeros((HEIGHT, WIDTH, 4), np.float32)),
     f"out is not C-contiguous (make it with numpy.empty(({HEIGHT}, {WIDTH}, 4), dtype))"),
    ("every other column", np.uint8, lambda: np.zeros((HEIGHT, WIDTH * 2, 4), np.uint8)[:, ::2],
     f"out is not C-contiguous (make it with numpy.empty(({HEIGHT}, {WIDTH}, 4), dtype))"),
    ("unaligned", np.float32, unaligned_frame, "out is not aligned to its dtype"),
]


@pytest.mark.parametrize("dtype,make,message", [c[1:] for c in BAD_OUTS], ids=[c[0] for c in BAD_OUTS])
def test_an_out_that_cannot_take_the_frame_raises_value_error_and_is_left_alone(dtype, make, message):
    out = make()
    before = np.array(out, copy=True)
    with pytest.raises(ValueError) as raised:
        lumivane.Renderer(**LOOK).render(picture(dtype), out=out)
    assert str(raised.value) == message
    assert np.array_equal(np.asarray(out), before)


# keyword arguments, the command's flags for the same mistake
SAME_MESSAGE = [
    (dict(radius=-5), ["--set", "radius=-5"]),
    (dict(warp_softness="soft"), ["--set", "warp-softness=soft"]),
    (dict(transfer_mode="multiply"), ["--set", "transfer-mode=multiply"]),
    (dict(bogus=1), ["--set", "bogus=1"]),
    (dict(shape={0: "round", 1: "square"}), ["--set", "shape@0=round", "--set", "shape@1=square"]),
    (dict(center=(1, 2, 3)), ["--set", "center=1,2,3"]),
    (dict(color="#12345"), ["--set", "color=#12345"]),
    (dict(fps=0), ["--fps", "0"]),
    (dict(shutter_angle=1000), ["--shutter-angle", "1000"]),
    (dict(shutter_phase=-400), ["--shutter-phase", "-400"]),
    (dict(downsample=0), ["--downsample", "0"]),
    (dict(pixel_aspect="10/0"), ["--pixel-aspect", "10/0"]),
    (dict(time=1e12), ["--time", "1e12"]),
]


@pytest.mark.parametrize("options,flags", SAME_MESSAGE, ids=[" ".join(f) for _, f in SAME_MESSAGE])
def test_bad_settings_raise_value_error_with_the_commands_message(tmp_path, options, flags):
    message = command_error(tmp_path, picture(np.uint8), flags)
    with pytest.raises(ValueError) as raised:
        lumivane.render(picture(np.uint8), **options)
    assert str(raised.value) == message


BAD_ARRAYS = [
    ("a list", [[[0, 0, 0, 0]]], "must be a numpy array"),
    ("no pixels", np.zeros((0, 5, 4), np.uint8), "has no pixels (5 x 0)"),
    ("no columns", np.zeros((5, 0, 4), np.float32), "has no pixels (0 x 5)"),
    ("no channels", np.zeros((5, 5, 0), np.uint8), "0 channels"),
    ("five channels", np.zeros((5, 5, 5), np.uint8), "5 channels"),
    ("int32", np.zeros((5, 5, 4), np.int32), "dtype is int32"),
    ("float64", np.zeros((5, 5, 4), np.float64), "dtype is float64"),
    ("big-endian", np.zeros((5, 5, 4), ">u2"), "dtype is >u2"),
    ("four dimensions", np.zeros((2, 5, 5, 4), np.uint8), "4 dimensions"),
    ("one dimension", np.zeros((5,), np.uint8), "1 dimensions"),
    ("too large", np.broadcast_to(np.zeros(4, np.uint8), (40000, 2, 4)), "too large"),
]


@pytest.mark.parametrize("array,fragment", [c[1:] for c in BAD_ARRAYS], ids=[c[0] for c in BAD_ARRAYS])
def test_arrays_that_are_not_images_raise_value_error(array, fragment):
    with pytest.raises(ValueError, match=None) as raised:
        lumivane.render(array)
    assert fragment in str(raised.value)


@pytest.mark.parametrize("options,fragment", [
    (dict(quality="fast"), "quality 'fast' is not draft or best"),
    (dict(path="gpu"), "path 'gpu' is not smart or legacy"),
    (dict(threads=0), "threads 0 is outside the range 1 to 1024"),
    (dict(radius=None), "radius: a NoneType is not a control value"),
    (dict(center=("a", "b")), "the parts of a tuple must be numbers"),
    (dict(radius={"soon": 10}), "a keyframe time (seconds) must be a number"),
    (dict(premultiplied="yes"), "premultiplied must be True or False"),
    (dict(depth=12), "--depth 12 is not 8, 16 or 32"),
])
def test_bad_python_values_raise_value_error(options, fragment):
    with pytest.raises(ValueError) as raised:
        lumivane.Renderer(**options)
    assert fragment in str(raised.value)


def test_only_image_is_positional_and_effect_errors_have_their_own_type():
    with pytest.raises(TypeError):
        lumivane.render(picture(np.uint8), 0.5)
    assert issubclass(lumivane.EffectError, RuntimeError)


def test_params_and_about_are_the_commands():
    controls = {c["name"]: c for c in lumivane.params()}
    listing = subprocess.run([COMMAND, "params"], check=True, capture_output=True, text=True, timeout=60).stdout
    for control in controls.values():
        assert control["option"] in listing
        assert control["range"] in listing
    assert controls["radius"]["type"] == "slider"
    assert controls["shape"]["choices"] == ["round", "square"] and not controls["shape"]["can_vary_in_time"]
    assert controls["warp_softness"]["option"] == "warp-softness"
    about = subprocess.run([COMMAND, "about"], check=True, capture_output=True, text=True, timeout=60).stdout
    assert lumivane.about() == about


def test_renderers_in_threads_give_the_frames_they_give_alone():
    pixels = picture(np.float32)
    shots = [dict(radius={0: 20, 1: 80}, shutter_angle=180), dict(STYLED, radius=90)]
    times = [0.0, 0.25, 0.5, 0.75]
    alone = [[lumivane.Renderer(**shot).render(pixels, time=t).tobytes() for t in times] for shot in shots]

    renderers = [lumivane.Renderer(**shot) for shot in shots]
    together = [[None] * len(times) for _ in shots]
    failures = []

    def run(index, renderer, order):
        try:
            for step in order:
                together[index][step] = renderer.render(pixels, time=times[step]).tobytes()
        except Exception as error:  # reported below, from the main thread
            failures.append(error)

    # Two renderers at once, and a third thread sharing the first renderer.
    threads = [threading.Thread(target=run, args=(0, renderers[0], [0, 1, 2, 3])),
               threading.Thread(target=run, args=(1, renderers[1], [3, 2, 1, 0]))]
    shared = [None] * len(times)
    threads.append(threading.Thread(target=lambda: shared.__setitem__(
        slice(None), [renderers[0].render(pixels, time=t).tobytes() for t in times])))
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=120)
    assert not failures
    assert together == alone
    assert shared == alone[0]
