#!/usr/bin/env python3
"""Draws the programs' icons: a padlock, closed for the encryptor and open for the decryptor.

Writes encryptor/encryptor.ico and decryptor/decryptor.ico, each one 128 x 128 image with 32-bit
colour (BGRA with alpha). Run it from the repository's root after changing the picture.
"""
import math
import struct

SIZE = 128
SAMPLES = 4  # per axis, for smooth edges


def rounded_box(x, y, left, top, right, bottom, radius):
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2 and left <= x <= right and top <= y <= bottom


def ring(x, y, cx, cy, outer, inner, upper_only):
    d = math.hypot(x - cx, y - cy)
    return inner <= d <= outer and (not upper_only or y <= cy)


def shade(x, y, closed, background):
    """Colour of the sample at (x, y), as (r, g, b, a) floats, or None where the icon is clear."""
    lift = 0 if closed else 16  # the open shackle is raised, its left leg still in the body
    body = rounded_box(x, y, 26, 58, 102, 116, 10)
    keyhole = math.hypot(x - 64, y - 80) <= 8 or (60 <= x <= 68 and 80 <= y <= 100)
    arc = ring(x, y + lift, 64, 56, 30, 20, True)
    left_leg = 34 <= x <= 44 and 56 - lift <= y <= 62
    right_leg = 84 <= x <= 94 and 56 - lift <= y <= 62 - lift
    if body and keyhole:
        return (0.20, 0.13, 0.05, 1.0)
    if body:
        t = (y - 58) / 58
        return (0.98 - 0.25 * t, 0.78 - 0.25 * t, 0.25 - 0.1 * t, 1.0)
    if arc or left_leg or right_leg:
        return (0.80, 0.82, 0.86, 1.0)
    if rounded_box(x, y, 4, 4, 124, 124, 22):
        t = y / SIZE
        return tuple(a + (b - a) * t for a, b in zip(background[0], background[1])) + (1.0,)
    return None


def draw(closed, colours):
    pixels = []
    for row in range(SIZE):
        line = []
        for col in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = shade(col + (sx + 0.5) / SAMPLES, row + (sy + 0.5) / SAMPLES, closed, colours)
                    if c:
                        for i in range(3):
                            acc[i] += c[i] * c[3]
                        acc[3] += c[3]
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            rgb = [acc[i] / acc[3] if acc[3] else 0.0 for i in range(3)]
            line.append(tuple(round(255 * v) for v in rgb) + (round(255 * alpha),))
        pixels.append(line)
    return pixels


def ico(pixels):
    xor = b"".join(
        bytes((b, g, r, a)) for line in reversed(pixels) for (r, g, b, a) in line
    )
    mask = bytes(SIZE * SIZE // 8)  # the alpha channel decides; the mask stays clear
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE % 256, SIZE % 256, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    blue = ((0.20, 0.45, 0.85), (0.08, 0.20, 0.50))
    green = ((0.25, 0.70, 0.45), (0.08, 0.35, 0.20))
    for path, closed, colours in (("encryptor/encryptor.ico", True, blue),
                                  ("decryptor/decryptor.ico", False, green)):
        with open(path, "wb") as out:
            out.write(ico(draw(closed, colours)))


if __name__ == "__main__":
    main()
