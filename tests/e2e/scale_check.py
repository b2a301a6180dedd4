#!/usr/bin/env python3
"""What a screenshot shows of skin A at a display scale.

    scale_check.py PNG DPI LEFT TOP

LEFT and TOP are the window's place on the screen. Prints two figures:
  near_magenta  pixels of the window's rectangle within 120 (RGB distance) of magenta, magenta
                itself included: a key left on screen or a soft fringe around a shape;
  edge_colours  the distinct colours along a row through button 2's middle, from the bar's
                background across the tile's left edge into the tile: background, rim and tile
                where the edge is hard, more where it was blurred.
"""
import subprocess
import sys


def scale(v, dpi):
    return (v * dpi + 48) // 96


def main():
    png, dpi, left, top = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    data = subprocess.run(["convert", png, "ppm:-"], check=True, capture_output=True).stdout
    # P6 header: magic, width, height, maximum, each after white space.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    width, height = int(fields[1]), int(fields[2])

    def px(x, y):
        o = pos + (y * width + x) * 3
        return tuple(data[o:o + 3])

    w, h = scale(420, dpi), scale(83, dpi)
    near = 0
    for y in range(max(top, 0), min(top + h, height)):
        for x in range(max(left, 0), min(left + w, width)):
            r, g, b = px(x, y)
            if (255 - r) ** 2 + g ** 2 + (255 - b) ** 2 < 120 * 120:
                near += 1
    row = top + scale(6 + 36, dpi)
    colours = {px(left + x, row) for x in range(scale(135 - 8, dpi), scale(135 + 6, dpi))}
    print("near_magenta=%d edge_colours=%d" % (near, len(colours)))


if __name__ == "__main__":
    main()
