#!/usr/bin/env python3
"""Runs the benchmarks two builds share, interleaved, and prints a table.

    bench/compare.py BEFORE_BUILD_DIR AFTER_BUILD_DIR [--rounds 3] [--repetitions 3]
                     [--min-time 0.2] [--filter REGEX] [--json out.json]

Each benchmark is run in its own process, the two builds taking turns
(A B, then B A, ...), so that a load that comes and goes on a shared machine
falls on both. Every repetition of every round is kept; the table shows the
median of them and the spread (lowest to highest) as a percentage of it. The
ratio is after / before: above 1 is slower. CPU time is shown beside real
time, as it suffers less from other processes taking the cores.
A benchmark whose first iterations touch fresh memory (a whole-picture copy)
needs a longer --min-time, or those page faults are most of what it shows.
A measuring script: it is no part of the test command.
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

BENCH = os.path.join("bench", "vorlapad_bench")


def names(build):
    out = subprocess.run([os.path.join(build, BENCH), "--benchmark_list_tests"], capture_output=True, text=True,
                         check=True).stdout
    return [line.strip() for line in out.splitlines() if line.strip()]


def run(build, name, repetitions, min_time):
    exe = os.path.abspath(os.path.join(build, BENCH))
    # The canvas says things on stdout: the figures go to a file of their own.
    out_file = tempfile.NamedTemporaryFile(suffix=".json", delete=False).name
    cmd = [exe, "--benchmark_filter=^" + re.escape(name) + "$", "--benchmark_out=" + out_file,
           "--benchmark_out_format=json", "--benchmark_repetitions=%d" % repetitions]
    # A benchmark with a fixed iteration count refuses a minimum time.
    if "/iterations:" not in name:
        cmd.append("--benchmark_min_time=%g" % min_time)
    # From the build dir, so that the canvas finds its resources.
    try:
        done = subprocess.run(cmd, capture_output=True, text=True, cwd=os.path.abspath(build))
        if done.returncode != 0:
            # One benchmark that dies must not cost the whole comparison.
            print("%s died in %s: %s" % (name, build, (done.stderr.strip().splitlines() or ["?"])[-1]),
                  file=sys.stderr, flush=True)
            return []
        with open(out_file) as f:
            runs = [b for b in json.load(f)["benchmarks"] if b.get("run_type") == "iteration"]
    finally:
        os.unlink(out_file)
    return [(b["real_time"], b["cpu_time"], b["time_unit"]) for b in runs]


def summary(samples):
    if not samples:
        return float("nan"), float("nan"), float("nan"), "-"
    real = [s[0] for s in samples]
    cpu = [s[1] for s in samples]
    med = statistics.median(real)
    spread = (max(real) - min(real)) / med * 100 if med else 0.0
    return med, spread, statistics.median(cpu), samples[0][2]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--repetitions", type=int, default=3)
    ap.add_argument("--min-time", type=float, default=0.2)
    ap.add_argument("--filter", default="")
    ap.add_argument("--json", help="write every sample here")
    args = ap.parse_args()

    after_names = set(names(args.after))
    common = [n for n in names(args.before) if n in after_names and re.search(args.filter, n)]
    samples = {n: {"before": [], "after": []} for n in common}
    with open("/proc/loadavg") as f:
        load_start = f.read().split()[:3]
    for r in range(args.rounds):
        order = ["before", "after"] if r % 2 == 0 else ["after", "before"]
        for n in common:
            for side in order:
                build = args.before if side == "before" else args.after
                samples[n][side] += run(build, n, args.repetitions, args.min_time)
        print("round %d of %d done" % (r + 1, args.rounds), file=sys.stderr, flush=True)
    with open("/proc/loadavg") as f:
        load_end = f.read().split()[:3]

    print("load average (1, 5, 15 min) at start %s, at end %s" % (" ".join(load_start), " ".join(load_end)))
    print("%d rounds x %d repetitions per build, interleaved" % (args.rounds, args.repetitions))
    print()
    print("| benchmark | before median | after median | ratio real | ratio cpu | spread before | spread after |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for n in common:
        b_med, b_spread, b_cpu, unit = summary(samples[n]["before"])
        a_med, a_spread, a_cpu, _ = summary(samples[n]["after"])
        ratio = a_med / b_med if b_med else float("nan")
        ratio_cpu = a_cpu / b_cpu if b_cpu else float("nan")
        flag = " **" if ratio >= 1.10 and ratio_cpu >= 1.10 else ""
        print("| %s | %.4g %s | %.4g %s | %.3f%s | %.3f | %.0f %% | %.0f %% |" %
              (n, b_med, unit, a_med, unit, ratio, flag, ratio_cpu, b_spread, a_spread))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"load_start": load_start, "load_end": load_end, "samples": samples}, f, indent=1)


if __name__ == "__main__":
    main()
