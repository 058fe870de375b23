#!/usr/bin/env python3
"""Draws the launcher's icon, an open book with a rocket lifting off its spine, and writes it
as a Windows .ico with one 8-bit palettised image (and its AND mask) per size.

    make_icon.py OUTPUT.ico [--png-preview PREFIX] [--sizes 256,48,...] [--png-from SIZE]

The art is described once, in a 0..1 square, as signed-distance shapes; every size is rendered
from that description with area-based anti-aliasing and then quantised to its own 255-colour
palette (index 0 stays black, so that masked pixels leave the screen untouched). Small sizes
drop the fine details and get outlines of at least one pixel, so the 16-pixel image still reads.
Python 3 standard library only: it runs at build time on any machine with the toolchain.
"""

import argparse
import math
import struct
import sys
import zlib

SIZES = (256, 128, 96, 48, 32, 16)
# Every image is stored as a palettised PNG (readable by every Windows the manifest targets);
# lower this threshold to keep small images as classic bitmaps for older icon readers.
PNG_FROM_SIZE = 16

# Colours of the art (red, green, blue).
INK = (28, 34, 58)
COVER = (38, 92, 168)
COVER_DARK = (26, 62, 120)
PAGE = (250, 246, 232)
PAGE_SHADE = (222, 214, 190)
TEXT_LINE = (150, 160, 180)
HULL = (236, 240, 246)
HULL_SHADE = (188, 198, 214)
NOSE = (222, 60, 52)
FIN = (214, 52, 48)
PORT = (70, 170, 230)
PORT_RING = (60, 70, 96)
FLAME_OUTER = (255, 176, 40)
FLAME_INNER = (255, 236, 140)


# ---- signed distance functions in art units (negative inside) -------------------------------

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def capsule(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def sdf(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - r
    return sdf


def convex(points):
    """A convex polygon given clockwise on screen (y down); the distance is exact along edges and
    slightly short near corners, which only sharpens the corners."""
    edges = []
    n = len(points)
    for i in range(n):
        (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
        ex, ey = x1 - x0, y1 - y0
        length = math.hypot(ex, ey)
        # Outward normal of a clockwise (screen) polygon.
        nx, ny = ey / length, -ex / length
        edges.append((nx, ny, nx * x0 + ny * y0))
    return lambda x, y: max(nx * x + ny * y - d for nx, ny, d in edges)


def intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def half_plane_below(y0):
    """Everything above the line y = y0 (y grows downwards)."""
    return lambda x, y: y - y0


def ellipse(cx, cy, rx, ry):
    # Scaled-circle approximation; good enough for soft flame shapes.
    k = min(rx, ry)
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1.0) * k


# ---- the art -------------------------------------------------------------------------------

class Layer:
    """A filled shape with an optional outline; bbox culls pixels the shape cannot touch."""

    def __init__(self, sdf, fill, bbox, outline=0.0, min_size=0):
        self.sdf, self.fill, self.bbox = sdf, fill, bbox
        self.outline, self.min_size = outline, min_size


def mirror(points):
    return [(1.0 - x, y) for x, y in reversed(points)]


def art_layers(size):
    """The layers for one size, back to front. Details below their min_size are left out."""
    left_cover = [(0.03, 0.60), (0.50, 0.69), (0.50, 0.99), (0.03, 0.90)]
    left_page = [(0.08, 0.55), (0.49, 0.63), (0.49, 0.93), (0.08, 0.85)]
    left_shade = [(0.38, 0.61), (0.49, 0.63), (0.49, 0.93), (0.38, 0.91)]
    layers = [
        Layer(convex(left_cover), COVER, (0.0, 0.56, 0.53, 1.0), outline=0.022),
        Layer(convex(mirror(left_cover)), COVER_DARK, (0.47, 0.56, 1.0, 1.0), outline=0.022),
        Layer(convex(left_page), PAGE, (0.05, 0.52, 0.52, 0.96), outline=0.016),
        Layer(convex(mirror(left_page)), PAGE, (0.48, 0.52, 0.95, 0.96), outline=0.016),
        Layer(convex(left_shade), PAGE_SHADE, (0.35, 0.58, 0.5, 0.94), min_size=32),
        Layer(convex(mirror(left_shade)), PAGE_SHADE, (0.5, 0.58, 0.65, 0.94), min_size=32),
    ]
    # Lines of text on both pages follow the slope of the pages' top edges.
    slope = 0.08 / 0.41
    for row in range(4):
        y = 0.64 + row * 0.055
        for x0, x1, anchor, sign in ((0.14, 0.40, 0.08, 1.0), (0.60, 0.86, 0.92, -1.0)):
            ya, yb = y + sign * (x0 - anchor) * slope, y + sign * (x1 - anchor) * slope
            layers.append(Layer(capsule(x0, ya, x1, yb, 0.011), TEXT_LINE,
                                (x0 - 0.03, min(ya, yb) - 0.03, x1 + 0.03, max(ya, yb) + 0.03),
                                min_size=48))

    # The flame between the rocket's tail and the spine: the launch.
    layers += [
        Layer(ellipse(0.50, 0.53, 0.075, 0.12), FLAME_OUTER, (0.4, 0.38, 0.6, 0.68), outline=0.012),
        Layer(ellipse(0.50, 0.50, 0.038, 0.075), FLAME_INNER, (0.44, 0.4, 0.56, 0.6), min_size=32),
    ]

    # The rocket: a lens-shaped hull cut flat at the tail, two fins, a red nose and a port.
    hull = intersect(circle(0.20, 0.32, 0.40), circle(0.80, 0.32, 0.40), half_plane_below(0.45))
    fins = union(convex([(0.425, 0.30), (0.425, 0.47), (0.32, 0.51), (0.34, 0.40)]),
                 convex([(0.575, 0.30), (0.66, 0.40), (0.68, 0.51), (0.575, 0.47)]))
    nose = intersect(hull, half_plane_below(0.14))
    # The hull's right half in shade gives it volume.
    shade = intersect(hull, lambda x, y: 0.515 - x)
    layers += [
        Layer(fins, FIN, (0.28, 0.27, 0.72, 0.55), outline=0.018),
        Layer(hull, HULL, (0.37, 0.0, 0.63, 0.49), outline=0.020),
        Layer(shade, HULL_SHADE, (0.5, 0.0, 0.63, 0.49), min_size=32),
        Layer(nose, NOSE, (0.4, 0.0, 0.6, 0.17)),
        Layer(circle(0.50, 0.255, 0.050), PORT, (0.43, 0.18, 0.57, 0.33), outline=0.016,
              min_size=24),
    ]
    return [layer for layer in layers if size >= layer.min_size]


# ---- rendering -----------------------------------------------------------------------------

def coverage(distance_px):
    """Fraction of a pixel covered by an edge at this signed distance (a one-pixel ramp)."""
    return max(0.0, min(1.0, 0.5 - distance_px))


def over(dst, colour, alpha):
    r, g, b, a = dst
    if alpha <= 0.0:
        return dst
    out_a = alpha + a * (1.0 - alpha)
    mix = lambda c, d: (c * alpha + d * a * (1.0 - alpha)) / out_a
    return (mix(colour[0], r), mix(colour[1], g), mix(colour[2], b), out_a)


def render(size):
    """Rows of (r, g, b, alpha) floats, top row first."""
    layers = art_layers(size)
    unit = 1.0 / size  # one pixel in art units
    # Outlines stay near one pixel wide, or they vanish at small sizes; at the smallest sizes a
    # full pixel of ink would swallow the shapes, so there they may blend into the fill.
    thinnest = 1.0 if size >= 32 else 0.6
    rows = []
    for py in range(size):
        y = (py + 0.5) * unit
        row = []
        for px in range(size):
            x = (px + 0.5) * unit
            pixel = (0.0, 0.0, 0.0, 0.0)
            for layer in layers:
                x0, y0, x1, y1 = layer.bbox
                if not (x0 <= x <= x1 and y0 <= y <= y1):
                    continue
                d = layer.sdf(x, y) / unit
                if layer.outline:
                    stroke = max(layer.outline / unit, thinnest)
                    pixel = over(pixel, INK, coverage(d - stroke))
                pixel = over(pixel, layer.fill, coverage(d))
            row.append(pixel)
        rows.append(row)
    return rows


# ---- quantisation --------------------------------------------------------------------------

def median_cut(counts, wanted):
    """Splits the colour histogram into at most `wanted` boxes; returns their mean colours."""
    boxes = [list(counts.items())]
    while len(boxes) < wanted:
        best, best_score, best_axis = None, 0, 0
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            for axis in range(3):
                values = [c[axis] for c, _ in box]
                spread = max(values) - min(values)
                score = spread * sum(n for _, n in box)
                if score > best_score:
                    best, best_score, best_axis = i, score, axis
        if best is None:
            break
        box = sorted(boxes.pop(best), key=lambda item: item[0][best_axis])
        total, running, cut = sum(n for _, n in box), 0, 1
        for k, (_, n) in enumerate(box[:-1]):
            running += n
            if running * 2 >= total:
                cut = k + 1
                break
        boxes += [box[:cut], box[cut:]]
    palette = []
    for box in boxes:
        total = sum(n for _, n in box)
        palette.append(tuple(round(sum(c[axis] * n for c, n in box) / total) for axis in range(3)))
    return palette


def quantise(rows):
    """Returns (palette of 256 colours, index rows, mask rows with 1 = transparent)."""
    counts = {}
    opaque_rows = []
    for row in rows:
        opaque_row = []
        for r, g, b, a in row:
            if a >= 0.5:
                colour = (round(r), round(g), round(b))
                counts[colour] = counts.get(colour, 0) + 1
                opaque_row.append(colour)
            else:
                opaque_row.append(None)
        opaque_rows.append(opaque_row)
    palette = [(0, 0, 0)] + median_cut(counts, 255)
    palette += [(0, 0, 0)] * (256 - len(palette))
    nearest = {}

    def index_of(colour):
        if colour not in nearest:
            nearest[colour] = min(range(1, 256), key=lambda i: sum(
                (palette[i][k] - colour[k]) ** 2 for k in range(3)))
        return nearest[colour]

    indices = [[0 if c is None else index_of(c) for c in row] for row in opaque_rows]
    masks = [[1 if c is None else 0 for c in row] for row in opaque_rows]
    return palette, indices, masks


# ---- file formats --------------------------------------------------------------------------

def padded(row_bytes):
    return row_bytes + b"\0" * (-len(row_bytes) % 4)


def pack_bits(bits):
    out = bytearray()
    for i in range(0, len(bits), 8):
        byte = 0
        for k, bit in enumerate(bits[i:i + 8]):
            byte |= bit << (7 - k)
        out.append(byte)
    return bytes(out)


def icon_image(size, palette, indices, masks):
    """A BITMAPINFOHEADER image as icons store it: double height, XOR rows then AND rows,
    both bottom-up."""
    xor = b"".join(padded(bytes(row)) for row in reversed(indices))
    and_mask = b"".join(padded(pack_bits(row)) for row in reversed(masks))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 8, 0, len(xor) + len(and_mask),
                         0, 0, 256, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header + colours + xor + and_mask


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png_icon_image(palette, indices):
    """The same 256-colour image as a palettised PNG, which icons may hold since Windows
    Vista: index 0 is the transparent colour (tRNS), so no AND mask is needed. The large
    images shrink from tens of kilobytes to a few, and the launcher is a download."""
    size = len(indices)
    raw = b"".join(b"\0" + bytes(row) for row in indices)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 3, 0, 0, 0))
            + png_chunk(b"PLTE", b"".join(bytes(colour) for colour in palette))
            + png_chunk(b"tRNS", b"\0")
            + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def ico_file(images):
    """images: list of (size, image bytes)."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries, blobs = b"", b""
    for size, image in images:
        side = 0 if size >= 256 else size  # 0 stands for 256 in the one-byte fields
        # Colour count 0: an 8-bit image has 256 colours, which does not fit the byte.
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 8, len(image), offset)
        offset += len(image)
        blobs += image
    return directory + entries + blobs


def png_preview(palette, indices, masks, path):
    """An RGBA PNG of one quantised image, to look at the result without Windows."""
    raw = b""
    for row, mask in zip(indices, masks):
        raw += b"\0" + b"".join(bytes(palette[i]) + (b"\0" if m else b"\xff")
                                for i, m in zip(row, mask))
    size = len(indices)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(png_chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        out.write(png_chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(png_chunk(b"IEND", b""))


def sizes_list(text):
    sizes = tuple(int(part) for part in text.split(","))
    if not sizes or any(size < 1 or size > 256 for size in sizes):
        raise argparse.ArgumentTypeError("sizes run from 1 to 256 pixels")
    return sizes


def main(argv):
    # --sizes and --png-from let a test ask for an icon of a known make (which images are PNG
    # and which bitmaps) from this writer, instead of whatever an outside converter chooses.
    parser = argparse.ArgumentParser(prog="make_icon.py")
    parser.add_argument("output")
    parser.add_argument("--png-preview", metavar="PREFIX")
    parser.add_argument("--sizes", type=sizes_list, default=SIZES)
    parser.add_argument("--png-from", type=int, default=PNG_FROM_SIZE, metavar="SIZE",
                        help="images of this size and larger are PNG, smaller ones bitmaps")
    args = parser.parse_args(argv[1:])
    images = []
    for size in args.sizes:
        palette, indices, masks = quantise(render(size))
        if size >= args.png_from:
            images.append((size, png_icon_image(palette, indices)))
        else:
            images.append((size, icon_image(size, palette, indices, masks)))
        if args.png_preview:
            png_preview(palette, indices, masks, f"{args.png_preview}{size}.png")
    with open(args.output, "wb") as out:
        out.write(ico_file(images))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
