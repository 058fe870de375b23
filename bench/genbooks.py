#!/usr/bin/env python3
"""Writes the three benchmark books: one huge file, many tiny files, and a page-turning book.

Sizes and bytes come from fixed seeds, so every run and every machine measures the same trees.
The bytes are pseudo-random: nothing on the way (page cache, a peer's store mode) gets a
cheaper ride from compressible data than a real book of images and Flash pages would give.
Each book holds one file ending in ".opf": the benchmark points the header at it to get the
run that extracts and then removes the book.

usage: genbooks.py OUT_DIR [--quick]
"""
import argparse
import os
import random
import sys

KIB = 1024
MIB = 1024 * KIB
CHUNK = 4 * MIB


def write_random(path, size, rng):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        left = size
        while left:
            n = min(left, CHUNK)
            out.write(rng.randbytes(n))
            left -= n


def tree_is_complete(root, stamp):
    # A finished book leaves a stamp beside it naming its shape; anything else is rebuilt.
    try:
        with open(root + ".done") as f:
            return f.read() == stamp
    except OSError:
        return False


def make_book(root, stamp, files):
    """files: list of (relative path with '/', size). Rebuilt only when the shape changed."""
    if tree_is_complete(root, stamp):
        return False
    if os.path.exists(root):
        for dirpath, dirnames, filenames in os.walk(root, topdown=False):
            for name in filenames:
                os.unlink(os.path.join(dirpath, name))
            for name in dirnames:
                os.rmdir(os.path.join(dirpath, name))
        os.rmdir(root)
    rng = random.Random(stamp)
    for rel, size in files:
        write_random(os.path.join(root, rel), size, rng)
    with open(root + ".done", "w") as f:
        f.write(stamp)
    return True


def one_big_file(size):
    return [("book.opf", size)]


def many_small_files(count, folders, size):
    per_folder = count // folders
    files = []
    for i in range(count):
        folder = i // per_folder
        name = "book.opf" if i == 0 else "p%05d.bin" % i
        files.append(("d%03d/%s" % (folder, name), size))
    return files


def page_turning_book(count, total, smallest, largest):
    """A mix of pages, style sheets, scripts, images and Flash pages whose sizes spread from
    `smallest` to `largest`, skewed towards small files so that they add up to `total`."""
    rng = random.Random("page-turning-sizes")
    draws = sorted(rng.random() for _ in range(count))
    ratio = largest / smallest

    def sizes_for(skew):
        return [int(smallest * ratio ** (u ** skew)) for u in draws]

    # A larger skew pushes more files towards the small end; find the one that hits the total.
    lo, hi = 0.01, 100.0
    for _ in range(60):
        mid = (lo * hi) ** 0.5
        if sum(sizes_for(mid)) > total:
            lo = mid
        else:
            hi = mid
    sizes = sizes_for(hi)

    # Smallest files are style sheets, scripts and pages, mid-sized ones images, the largest
    # Flash pages, as a publisher's export lays them out.
    kinds = [("styles", "css", 0.03), ("scripts", "js", 0.03), ("pages", "html", 0.35),
             ("images", "jpg", 0.44), ("flash", "swf", 0.15)]
    files = [("book.opf", sizes[0]), ("index.html", sizes[1])]
    position = 2
    for k, (folder, ext, share) in enumerate(kinds):
        n = count - position if k == len(kinds) - 1 else int(count * share)
        for i in range(n):
            files.append(("%s/%s%04d.%s" % (folder, folder[0], i, ext), sizes[position]))
            position += 1
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--quick", action="store_true", help="smaller books for development")
    args = parser.parse_args()

    if args.quick:
        books = {
            "huge-file": one_big_file(64 * MIB),
            "small-files": many_small_files(2000, 20, 4 * KIB),
            "page-book": page_turning_book(300, 40 * MIB, 2 * KIB, 2 * MIB),
        }
    else:
        books = {
            "huge-file": one_big_file(512 * MIB),
            "small-files": many_small_files(20000, 100, 4 * KIB),
            "page-book": page_turning_book(2000, 300 * MIB, 2 * KIB, 2 * MIB),
        }
    os.makedirs(args.out, exist_ok=True)
    for name, files in books.items():
        stamp = "%s:%d:%d" % (name, len(files), sum(size for _, size in files))
        made = make_book(os.path.join(args.out, name), stamp, files)
        print("%s %s: %d files, %.1f MiB" % ("made" if made else "kept", name, len(files),
                                               sum(size for _, size in files) / MIB),
              file=sys.stderr)


if __name__ == "__main__":
    main()
