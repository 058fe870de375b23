#!/usr/bin/env python3
"""Prints the benchmark table from the figures that bench/run.sh left in its results folder.

Speed ratios are "ours ÷ theirs" in speed, i.e. the peer's time over ours: above 1.0 we are
faster. Targets are shown beside the figures, never enforced here.

usage: report.py RESULTS_DIR
"""
import json
import os
import statistics
import sys

MIB = 1024 * 1024

EXTRACT_PEERS = [("xcopy", "xcopy /E /I (wine64)"), ("7zip", "7-Zip 7za x, -mx0 .7z (wine64)"),
                 ("cp", "cp -r (native)"), ("tarx", "tar -x (native)")]


def load_times(results, name):
    path = os.path.join(results, name + ".json")
    with open(path) as f:
        times = json.load(f)["results"][0]["times"]
    return statistics.median(times), min(times), max(times)


def read_context(results):
    context = {"book": [], "memory": [], "stub": []}
    with open(os.path.join(results, "context.tsv")) as f:
        for line in f:
            key, *values = line.rstrip("\n").split("\t")
            if key in context:
                context[key].append(values)
            else:
                context[key] = values[0]
    return context


def safe_ratio(theirs, ours):
    # A removal lost in the noise of two whole runs leaves no meaningful ratio.
    return theirs / ours if ours > 0 else None


def fmt_rate(amount, seconds):
    if seconds <= 0:
        return "-"
    rate = amount / seconds
    return "%.0f" % rate if rate >= 100 else "%.1f" % rate


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    results = sys.argv[1]
    ctx = read_context(results)
    runs = ctx["runs"]
    print("Pagorin Quivo extraction, packing, memory and size benchmark (median of %s runs%s)"
          % (runs, ", quick books" if ctx["quick"] == "1" else ""))
    print("machine: %s" % ctx["machine"])
    print("%s, launcher: x86_64 build at %s" % (ctx["wine"], ctx["commit"]))
    start = load_times(results, "wine-start")
    print("wine64 start and end of the stub with an empty book: %.2f s (every wine64 row includes it)"
          % start[0])
    print()

    header = "%-11s %-8s %-32s %9s %15s %8s %8s %7s" % (
        "book", "task", "tool", "median s", "min-max s", "MB/s", "files/s", "ours/x")
    print(header)
    print("-" * len(header))
    ratios = {}
    for name, files, size in ctx["book"]:
        files, size = int(files), int(size)

        def row(task, tool, times, ratio=None, amount=size, label=name):
            median, low, high = times
            print("%-11s %-8s %-32s %9.2f %15s %8s %8s %7s" % (
                label, task, tool, median, "%.2f-%.2f" % (low, high),
                fmt_rate(amount / 1e6, median) if amount else "-", fmt_rate(files, median),
                "%.2fx" % ratio if ratio else ""))

        ours = load_times(results, name + ".launcher")
        row("extract", "launcher (wine64)", ours,
            label="%s" % name)
        for key, tool in EXTRACT_PEERS:
            theirs = load_times(results, "%s.%s" % (name, key))
            ratios[(name, key)] = theirs[0] / ours[0]
            row("extract", tool, theirs, ratios[(name, key)], label="")
        with_removal = load_times(results, name + ".launcher-opf")
        row("ext+rm", "launcher .opf, no viewer (wine64)", with_removal, label="")
        removal = with_removal[0] - ours[0]
        print("%-11s %-8s %-32s %9.2f %15s %8s %8s" % (
            "", "remove", "launcher (.opf run - extract run)", removal, "", "-",
            fmt_rate(files, removal)))
        # Our removal figure holds no process start, so the start is taken off rmdir's too.
        rmdir = [t - start[0] for t in load_times(results, name + ".rmdir")]
        row("remove", "rmdir /s /q (wine64, less start)", rmdir, safe_ratio(rmdir[0], removal), amount=0,
            label="")
        rm = load_times(results, name + ".rm")
        row("remove", "rm -rf (native)", rm, safe_ratio(rm[0], removal), amount=0, label="")
        packing = load_times(results, name + ".bookpack")
        row("pack", "bookpack build (native)", packing, label="")
        tar_c = load_times(results, name + ".tarc")
        ratios[(name, "tarc")] = tar_c[0] / packing[0]
        row("pack", "tar -c (native)", tar_c, ratios[(name, "tarc")], label="")
        print("%-11s %d files, %.1f MiB" % ("", files, size / MIB))
        print()
    print("ours/x: our speed over the peer's (the peer's median time over ours); above 1 we are")
    print("faster. Extraction rows compare with the launcher's extraction, removal rows with its")
    print("removal, tar -c with bookpack. Removal is the .opf run (extract, then remove) less the")
    print("extraction-only run; rmdir's figures have the wine64 start above taken off to match.")
    print()

    print("Targets (shown, not enforced):")
    for key, label, target in (("xcopy", "extraction vs Wine's xcopy", 1.0),
                               ("7zip", "extraction vs 7-Zip store mode", 1.0),
                               ("tarc", "packing vs tar -c", 1.0)):
        figures = ", ".join("%s %.2fx%s" % (book, ratios[(book, key)],
                                           "" if ratios[(book, key)] >= target else " (below)")
                            for book, _, _ in ctx["book"])
        print("  %-34s at least %.1fx: %s" % (label, target, figures))

    sizes = {name: int(size) for name, _, size in ctx["book"]}
    memory = {name: int(kib) for name, kib in ctx["memory"]}
    books_by_size = sorted(sizes, key=sizes.get)
    smallest, largest = books_by_size[0], books_by_size[-1]
    spread = abs(memory[largest] - memory[smallest]) / 1024
    print("  %-34s under 1 MiB apart: %s %.1f MiB (smallest book), %s %.1f MiB (largest), "
          "%.2f MiB apart%s" % ("launcher peak memory", smallest, memory[smallest] / 1024, largest,
                                memory[largest] / 1024, spread, "" if spread < 1 else " (over)"))
    print("  %-34s %s" % ("", "; ".join("%s %.1f MiB" % (book, kib / 1024)
                                       for book, kib in memory.items())))
    print("  %-34s (peak resident set of the launcher's own process, extract + remove run; "
          "Wine's DLLs included, see 'no book')" % "")
    limits = {"32": 200, "64": 168}
    for bits, size, dlls in ctx["stub"]:
        kib = int(size) / 1024
        print("  %-34s at most %d KiB: %.1f KiB%s" % (
            "%s-bit launcher.exe" % bits, limits[bits], kib,
            "" if kib <= limits[bits] else " (over)"))
        print("  %-34s imports %s" % ("", dlls))
    return 0


if __name__ == "__main__":
    sys.exit(main())
