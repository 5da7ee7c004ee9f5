#!/usr/bin/env python3
"""Prints the benchmarks' figures that are shares of a core or ratios, one
line each, with the machine's load: the benchmark's own load counter where
it has one, else the one-minute load when its program ended."""
import json
import pathlib
import sys


def is_figure(name):
    return name.endswith("_pct") or "ratio" in name or name.endswith("_x")


def main(folder):
    print("\nFigures (share of one core in %, or ratio) with the machine's load:")
    for result in sorted(pathlib.Path(folder).glob("*.json")):
        try:
            report = json.loads(result.read_text())
        except (OSError, ValueError):
            print(f"  {result.stem}: no readable results")
            continue
        load_file = result.with_suffix(".load")
        ended = load_file.read_text().strip() if load_file.exists() else "?"
        for bench in report.get("benchmarks", []):
            load = bench.get("load_1min", ended)
            for name, value in bench.items():
                if isinstance(value, (int, float)) and is_figure(name):
                    print(f"  {result.stem} {bench['name']} {name} = {value:.3g} (load {load})")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
