#!/usr/bin/env python3
"""What scripts/bench-table.sh needs Python for.

  bench_table.py frames FOLDER COUNT
      writes COUNT pseudo-random 1920x1080 PPM frames into FOLDER (seeded,
      the same every time), for qor-filter's batch figure.

  bench_table.py table FOLDER
      reads the Google Benchmark JSON files FOLDER/<preset>.<run>.json of the
      native and linux-i386 builds, with every repetition in them, and prints
      Markdown: per build, a table of every benchmark by frame kind, each
      figure a ratio to the floor of the same build and frame kind (the floor
      row in ns per pixel); then the worst ratio of the module per kind of
      kernel and frame kind.
      The floor ("floor/...") is the interface's calls alone made from a
      loaded module file, as the module makes them; "host-floor/..." is the
      same loop compiled into the benchmark program, whose calls to the
      host's callbacks are cheaper than any module file's. Its rows are
      ratios to the floor too, with their own ns per pixel beside them.
      Rows named "fresh/..." ran on a new copy of the frame each call
      (bench/cheap_frame.h) and are divided by the "fresh/floor" of their
      frame kind; the others repeat one frame and are divided by "floor".
      Each of the two gets its own table of worst ratios.

Each figure is the minimum over every repetition of every process: on a
shared machine other tenants only ever add time, and a loop can run at two
speeds for seconds at a time (the x86-64 loop of single putPixel calls did
on Zen 5, 1.14 or 1.58 ns a call from one repetition to the next; see
filter/tile_calls.h), so a median lands on either speed for the floor and
the module separately. The minimum is each one's undisturbed speed.
"""
import glob
import json
import os
import random
import sys

BUILDS = (("native", "x86-64"), ("linux-i386", "i386"))
FRAMES = ("noise", "uniform", "gradient", "rose", "logo")
# bench/bench_kernels.h, KernelKind in order.
KERNEL_KINDS = ("presets", "median", "user kernels, whole or dyadic weights", "user kernels, other weights")
# The prefix of a benchmark's name that says how its frames were served.
FRESH = "fresh/"
MODES = (("", "one frame repeated"), (FRESH, "a fresh frame each call"))


def write_frames(folder, count):
    os.makedirs(folder)
    random.seed(3)
    for n in range(count):
        with open(f"{folder}/frame_{n:04d}.ppm", "wb") as f:
            f.write(b"P6\n1920 1080\n255\n" + random.randbytes(1920 * 1080 * 3))


def process_minimums(path):
    """run name -> (ns per pixel, kernel kind or None, registration index), from one process."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    result = {}
    for r in runs:
        # Every repetition, not the aggregates computed from them.
        if "items_per_second" not in r or r.get("run_type", "iteration") != "iteration":
            continue
        ns = 1e9 / r["items_per_second"]
        name = r["run_name"]
        if name in result and result[name][0] <= ns:
            continue
        kind = r.get("kernel_kind")
        result[name] = (ns, None if kind is None else int(kind), r.get("family_index", 0))
    # In the order the benchmarks were registered, whatever order they ran in.
    return dict(sorted(result.items(), key=lambda item: item[1][2]))


def build_minimums(folder, preset):
    """run name -> (minimum ns per pixel over every process, kernel kind)."""
    processes = [process_minimums(p) for p in sorted(glob.glob(f"{folder}/{preset}.*.json"))]
    if not processes:
        return {}
    names = [name for name in processes[0] if all(name in p for p in processes)]
    return {name: (min(p[name][0] for p in processes), processes[0][name][1]) for name in names}


def split(name):
    """'module/Sharpen/rose/1920x1080' -> ('module/Sharpen', 'rose', '1920x1080')."""
    parts = name.split("/")
    return "/".join(parts[:-2]), parts[-2], parts[-1]


def mode_of(row):
    """'fresh/module/Sharpen' -> ('fresh/', 'module/Sharpen'); 'module/Sharpen' -> ('', 'module/Sharpen')."""
    return (FRESH, row[len(FRESH):]) if row.startswith(FRESH) else ("", row)


def table(folder):
    worst = {}  # (mode, build label, kernel kind, frame) -> (ratio, benchmark)
    for preset, label in BUILDS:
        build = build_minimums(folder, preset)
        if not build:
            continue
        floors = {(mode_of(row)[0], frame, size): ns for name, (ns, _) in build.items()
                  for row, frame, size in [split(name)] if mode_of(row)[1] == "floor"}
        rows = {}
        for name, (ns, kind) in build.items():
            row, frame, size = split(name)
            rows.setdefault((row, size), {})[frame] = (ns, kind)
        print(f"### {label} (`{preset}`)")
        print()
        print("| benchmark | " + " | ".join(FRAMES) + " |")
        print("|---|" + "---:|" * len(FRAMES))
        for (row, size), cells in rows.items():
            out = []
            mode, bare = mode_of(row)
            for frame in FRAMES:
                floor = floors.get((mode, frame, size))
                if frame not in cells or floor is None:
                    out.append("—")
                    continue
                ns, kind = cells[frame]
                if bare == "floor":
                    out.append(f"{ns:.2f} ns")
                    continue
                ratio = ns / floor
                out.append(f"{ratio:.2f} ({ns:.2f} ns)" if bare == "host-floor" else f"{ratio:.2f}")
                if bare.startswith("module/") and kind is not None:
                    key = (mode, label, kind, frame)
                    if key not in worst or ratio > worst[key][0]:
                        worst[key] = (ratio, bare.split("/")[1])
            print(f"| {row}/{size} | " + " | ".join(out) + " |")
        print()
    for mode, mode_name in MODES:
        labels = [label for _, label in BUILDS if any(k[:2] == (mode, label) for k in worst)]
        if not labels:
            continue
        print(f"### The module's worst ratio to the floor, by kind of kernel and frame ({mode_name})")
        print()
        print("| kernels | build | " + " | ".join(FRAMES) + " |")
        print("|---|---|" + "---:|" * len(FRAMES))
        for kind, kind_name in enumerate(KERNEL_KINDS):
            for label in labels:
                cells = []
                for frame in FRAMES:
                    entry = worst.get((mode, label, kind, frame))
                    cells.append("—" if entry is None else f"{entry[0]:.2f} ({entry[1]})")
                print(f"| {kind_name} | {label} | " + " | ".join(cells) + " |")
        print()


def main(argv):
    if len(argv) == 4 and argv[1] == "frames":
        write_frames(argv[2], int(argv[3]))
    elif len(argv) == 3 and argv[1] == "table":
        table(argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
