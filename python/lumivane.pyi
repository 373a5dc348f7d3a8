"""Lumivane: the light-rays effect over numpy arrays, as `lumivane render` renders files."""

from typing import Any, Mapping, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

__version__: str

# A control value: a number, a string (a choice, "#RRGGBB"), True/False, a tuple of numbers
# (a point (x, y) in layer pixels, a colour (r, g, b)), or keyframes {seconds: value}.
ControlValue = Union[float, int, bool, str, Sequence[float], Mapping[float, Any]]
PixelAspect = Union[str, int, Tuple[int, int]]

class EffectError(RuntimeError):
    """The effect returned an error code (the message names it)."""

class Renderer:
    def __init__(
        self,
        *,
        fps: float = 24,
        shutter_angle: float = 0,
        shutter_phase: float = 0,
        depth: Optional[int] = None,
        quality: str = "best",
        downsample: int = 1,
        pixel_aspect: PixelAspect = 1,
        path: str = "smart",
        threads: Optional[int] = None,
        premultiplied: bool = False,
        **controls: ControlValue,
    ) -> None: ...
    def render(
        self, image: npt.NDArray[Any], *, time: float = 0.0, out: Optional[npt.NDArray[Any]] = None
    ) -> npt.NDArray[Any]:
        """The frame at `time` seconds: height x width x 4 of the image's dtype, written into
        `out` (a writeable, C-contiguous array of that shape and dtype; returned) when given."""

def render(
    image: npt.NDArray[Any],
    *,
    time: float = 0.0,
    out: Optional[npt.NDArray[Any]] = None,
    fps: float = 24,
    shutter_angle: float = 0,
    shutter_phase: float = 0,
    depth: Optional[int] = None,
    quality: str = "best",
    downsample: int = 1,
    pixel_aspect: PixelAspect = 1,
    path: str = "smart",
    threads: Optional[int] = None,
    premultiplied: bool = False,
    **controls: ControlValue,
) -> npt.NDArray[Any]: ...
def params() -> list[dict[str, Any]]:
    """The controls: name, option, label, index, type, min, max, slider_min, slider_max,
    default, range, choices, description, can_vary_in_time."""
def about() -> str: ...
