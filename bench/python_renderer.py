#!/usr/bin/env python3
"""Per-frame time of the Python module's Renderer.render at 1080p, 8-bit and float (into a new
array, and into one given as out=), against the same frame in lumivane_bench
(frame/<depth>/round/1080p/single: the host alone, no array conversion), with the floor beside it
(python/array/<depth>/1080p: the host's frame, each of the module's two passes over the frame and
a plain copy of each pass's bytes, timed by turns in one process; the floor ratio is the frame
with both passes as fast as copies), and against `lumivane render` run as a process per frame; and the peak memory of a 4K float
frame through lumivane.render, in frames of input size above the input itself. The module and
lumivane_bench run in alternating rounds; the medians of the rounds are reported.

  /usr/bin/python3 bench/python_renderer.py [--build build/release]

The frame is lumivane_bench's: Radius 100, Warp Softness 50, Intensity 100, the centre in the
middle, Transfer Mode none, 24 frames/s, the frame at 0.5 s, all cores, over the same picture."""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

CONTROLS = dict(radius=100, warp_softness=50, intensity=100, center=(960, 540), shape="round", transfer_mode="none")
SETS = ["radius=100", "warp-softness=50", "intensity=100", "center=960,540", "shape=round", "transfer-mode=none"]


def picture(height, width, dtype):
    """lumivane_bench's picture (bench/BenchFrame.cpp): a grid of soft discs in alpha over a faint
    wash, diagonal triangle-wave colour bands; integer channels truncated as there."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    u, v = (x + 0.5) / width, (y + 0.5) / height
    gx = u * 12.0 - np.floor(u * 12.0) - 0.5
    gy = v * 7.0 - np.floor(v * 7.0) - 0.5
    r = np.sqrt(gx * gx + gy * gy) * 2.0
    alpha = np.fmin(1.0, 0.1 + np.where(r < 1.0, 1.0 - r * r, 0.0))
    bands = [np.abs(2.0 * ((u * 1.4 + v * 0.8 + c / 3.0) % 1.0) - 1.0) for c in (1, 2, 3)]
    rgba = np.stack(bands + [alpha], axis=-1)
    if dtype == np.uint8:
        return (rgba * 255.0).astype(np.uint8)
    return rgba.astype(np.float32)


def median_ms(run, frames):
    times = []
    for _ in range(frames):
        start = time.perf_counter()
        run()
        times.append((time.perf_counter() - start) * 1000)
    return statistics.median(times)


FLOOR_COUNTERS = ("host_ms", "read_ms", "read_copy_ms", "write_ms", "write_copy_ms", "floor_ratio", "ratio", "added_ms")


def bench_ms(lumivane_bench, depth):
    """The frame alone (frame/<d>/round/1080p/single) and the module's C++ frame paired with the
    host's (python/array/<d>/1080p: each pass alone, a plain copy of each pass's bytes, the floor
    ratio) in one lumivane_bench run: {"frame": ms, "python/array": {counter: value}}."""
    names = {f"frame/{depth}/round/1080p/single": "frame", f"python/array/{depth}/1080p": "python/array"}
    # The paired benchmark's name carries its own settings (/min_time:.../manual_time) after these.
    out = subprocess.run([lumivane_bench, "--benchmark_filter=^(" + "|".join(names) + ")(/|$)",
                          "--benchmark_format=json", "--benchmark_min_time=0.3"],
                         check=True, capture_output=True, text=True).stdout
    times = {}
    for entry in json.loads(out)["benchmarks"]:
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1000.0}[entry["time_unit"]]
        name = next(names[n] for n in names if entry["name"] == n or entry["name"].startswith(n + "/"))
        times[name] = {c: entry[c] for c in FLOOR_COUNTERS} if name == "python/array" else entry["real_time"] * scale
    if len(times) != len(names):
        raise RuntimeError("lumivane_bench did not run " + ", ".join(names))
    return times


def write_input(path, pixels):
    import OpenImageIO as oiio
    spec = oiio.ImageSpec(pixels.shape[1], pixels.shape[0], 4, "uint8" if pixels.dtype == np.uint8 else "float")
    spec.attribute("oiio:UnassociatedAlpha", 1)
    out = oiio.ImageOutput.create(path)
    out.open(path, spec)
    out.write_image(pixels)
    out.close()


PEAK_CHILD = r"""
import resource, sys, numpy as np, lumivane
def rss_kb():
    for line in open('/proc/self/status'):
        if line.startswith('VmRSS:'):
            return int(line.split()[1])
image = np.random.default_rng(1).random((2160, 3840, 4), dtype=np.float32)
lumivane.render(image[:8, :8])          # the module and the effect loaded
before = rss_kb()
frame = lumivane.render(image, radius=100, warp_softness=50)
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(before, peak, image.nbytes // 1024)
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--frames", type=int, default=10, help="frames timed per round (their median)")
    parser.add_argument("--rounds", type=int, default=5, help="rounds of the module and lumivane_bench, alternated")
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import lumivane

    command = os.path.join(args.build, "cli", "lumivane")
    lumivane_bench = os.path.join(args.build, "bench", "lumivane_bench")
    rows = []
    with tempfile.TemporaryDirectory() as scratch:
        for depth, dtype, extension in ((8, np.uint8, "png"), (32, np.float32, "tif")):
            pixels = picture(1080, 1920, dtype)
            renderer = lumivane.Renderer(fps=24, **CONTROLS)
            out = renderer.render(pixels, time=0.5)  # set up for this size and depth
            # Rounds of each, one after the other, so that a change in the machine's load falls on
            # all of them alike; the medians of the rounds are reported.
            fresh, into_out, host, paired = [], [], [], []
            for _ in range(args.rounds):
                fresh.append(median_ms(lambda: renderer.render(pixels, time=0.5), args.frames))
                into_out.append(median_ms(lambda: renderer.render(pixels, time=0.5, out=out), args.frames))
                times = bench_ms(lumivane_bench, depth)
                host.append(times["frame"])
                paired.append(times["python/array"])
            source = os.path.join(scratch, f"in.{extension}")
            write_input(source, pixels)
            target = os.path.join(scratch, f"out.{extension}")
            line = [command, "render", source, "-o", target, "-q", "--time", "0.5"]
            for setting in SETS:
                line += ["--set", setting]
            process_ms = median_ms(lambda: subprocess.run(line, check=True), max(3, args.frames // 4))
            floor = {c: statistics.median(p[c] for p in paired) for c in FLOOR_COUNTERS}
            rows.append((depth, *map(statistics.median, (fresh, into_out, host)), floor, process_ms))

    print("| 1080p frame | Renderer.render | with out= | lumivane_bench | ratio | ratio with out= "
          "| floor ratio | lumivane render (process) | ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for depth, fresh_ms, out_ms, host_ms, floor, process_ms in rows:
        print(f"| {'8-bit' if depth == 8 else 'float'} | {fresh_ms:.2f} ms | {out_ms:.2f} ms | {host_ms:.2f} ms | "
              f"{fresh_ms / host_ms:.3f}x | {out_ms / host_ms:.3f}x | {floor['floor_ratio']:.3f}x | "
              f"{process_ms:.1f} ms | {fresh_ms / process_ms:.3f}x |")
    print()
    print("The floor (python/array/<d>/1080p, medians of the rounds): the host's frame alone, each pass alone and a "
          "plain copy of its bytes; floor ratio = (frame + both copies) / frame; the C++ array frame's ratio and what it adds "
          "to the host's frame (medians frame by frame) beside it")
    print()
    print("| 1080p frame | host frame | read pass | its copy | write pass | its copy | floor ratio | array frame ratio "
          "| added to the host's frame | both copies |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for depth, _, _, _, floor, _ in rows:
        print(f"| {'8-bit' if depth == 8 else 'float'} | {floor['host_ms']:.2f} ms | {floor['read_ms']:.2f} ms | "
              f"{floor['read_copy_ms']:.2f} ms | {floor['write_ms']:.2f} ms | {floor['write_copy_ms']:.2f} ms | "
              f"{floor['floor_ratio']:.3f}x | {floor['ratio']:.3f}x | {floor['added_ms']:.2f} ms | "
              f"{floor['read_copy_ms'] + floor['write_copy_ms']:.2f} ms |")

    env = dict(os.environ, PYTHONPATH=os.path.join(args.build, "python"))
    before, peak, input_kb = map(int, subprocess.run([sys.executable, "-c", PEAK_CHILD], env=env, check=True,
                                                     capture_output=True, text=True).stdout.split())
    print()
    print(f"4K float frame: input {input_kb / 1024:.0f} MB; peak memory of the render above the process with "
          f"its input: {(peak - before) / 1024:.0f} MB = {(peak - before) / input_kb:.2f} frames "
          f"(the layer copy, the host's output world and the returned array are one frame each)")


if __name__ == "__main__":
    main()
