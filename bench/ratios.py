#!/usr/bin/env python3
"""Prints the target ratios from a lumivane_bench JSON file (--benchmark_out or --benchmark_format=json).

With repetitions, the median of each benchmark is used.
Usage: bench/ratios.py bench.json
"""
import json
import os
import sys


def times(path):
    runs = json.load(open(path))["benchmarks"]
    medians = {b["run_name"]: b["real_time"] for b in runs if b.get("aggregate_name") == "median"}
    plain = {b["run_name"]: b["real_time"] for b in runs if b.get("run_type") == "iteration"}
    plain.update(medians)
    return plain


def counters(path, key):
    runs = json.load(open(path))["benchmarks"]
    return {b["run_name"]: b[key] for b in runs if key in b}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    t = times(sys.argv[1])
    print("frame/.../single vs peer/opencv (target <= 1.25)")
    for name in sorted(t):
        parts = name.split("/")
        if parts[0] == "frame" and len(parts) == 5 and parts[4] == "single":
            peer = "peer/opencv/%s/%s" % (parts[1], parts[3])
            if peer in t:
                print("  %-34s %7.2f ms  / %7.2f ms = %5.2f" % (name, t[name], t[peer], t[name] / t[peer]))
    print("frame/.../blur42 vs the matching single (target <= 46)")
    for name in sorted(t):
        if name.startswith("frame/") and "/blur42" in name:
            single = name.replace("/blur42", "/single")
            if single in t:
                print("  %-44s %5.1f" % (name, t[name] / t[single]))
    threads = os.cpu_count() or 1
    one, many = t.get("frame/8/round/2160p/single/threads:1"), t.get("frame/8/round/2160p/single")
    if one and many:
        print("speed-up of frame/8/round/2160p/single: %.1f on %d threads = %.2f x threads (target >= 0.7)"
              % (one / many, threads, one / many / threads))
    one, many = t.get("frame/8/round/1080p/single/threads:1"), t.get("frame/8/round/1080p/single")
    if one and many:
        print("speed-up of frame/8/round/1080p/single: %.1f" % (one / many))
    cpu = counters(sys.argv[1], "cpu_s")
    for fmt in ("exr", "exr-grain", "png", "png-grain"):
        render_name = "sequence/%s/1080p/48" % fmt
        render = t.get(render_name)
        for floor, target in (("copy", 1.15), ("oiiotool", 1.5)):
            other_name = "sequence/%s-%s/1080p/48" % (fmt, floor)
            other = t.get(other_name)
            if render and other:
                line = "%s vs %s-%s: %8.0f ms / %8.0f ms = %5.2f (target <= %.2f)" % (
                    render_name, fmt, floor, render, other, render / other, target)
                if cpu.get(render_name) and cpu.get(other_name):
                    line += "; CPU %.1f s / %.1f s = %.2f" % (
                        cpu[render_name], cpu[other_name], cpu[render_name] / cpu[other_name])
                print(line)
    rss = counters(sys.argv[1], "peak_rss_MB")
    short, long = rss.get("sequence/exr/1080p/48/peak-memory"), rss.get("sequence/exr/1080p/480/peak-memory")
    if short and long:
        print("peak memory, 480 vs 48 frames: %.0f MB / %.0f MB = %.2f (target <= 1.2)" % (long, short, long / short))
    cpu = counters(sys.argv[1], "cpu_s")
    for clip, size in (("h264", "1080p/120"), ("h264-grain", "1080p/120"), ("prores", "2160p/48"),
                       ("prores-grain", "2160p/48")):
        render, floor = "video/%s/%s" % (clip, size), "video/%s-transcode/%s" % (clip, size)
        program = "video/ffmpeg-program/%s/%s" % (clip, size)
        if render in t and floor in t:
            line = "%s vs its transcode: %6.0f ms / %6.0f ms = %4.2f (target <= 1.10)" % (
                render, t[render], t[floor], t[render] / t[floor])
            if render in cpu and floor in cpu:
                line += "; CPU %.1f s / %.1f s = %4.2f" % (cpu[render], cpu[floor], cpu[render] / cpu[floor])
            if program in t:
                line += "; ffmpeg program %.0f ms" % t[program]
            print(line)
    short, long = rss.get("video/peak-rss/h264/1080p/48"), rss.get("video/peak-rss/h264/1080p/480")
    if short and long:
        print("video peak memory, 480 vs 48 frames: %.0f MB / %.0f MB = %.2f (target <= 1.2)" % (long, short, long / short))


if __name__ == "__main__":
    main()
