#!/usr/bin/python3
"""Draws Tallivo's two ball pictures: pebble-textured rubber balls, each filling its square,
with everything outside the ball one transparent colour.

Re-run with Debian's Pillow (python3-pil):  /usr/bin/python3 tools/make_balls.py
The output is deterministic, so the committed GIFs only change when this script does.
"""
import math
import os
import random

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources")
TRANSPARENT = (255, 0, 255)  # never a colour of either ball


def ball(size, base, seed):
    rng = random.Random(seed)
    radius = size / 2.0
    centre = (size - 1) / 2.0
    # Pebbles: small raised bumps scattered over the surface, each a slight dome.
    pebbles = [(rng.uniform(0, size), rng.uniform(0, size), rng.uniform(2.0, 4.5))
               for _ in range(int(size * size / 28))]
    bump = [[0.0] * size for _ in range(size)]
    for px, py, pr in pebbles:
        for y in range(max(0, int(py - pr)), min(size, int(py + pr) + 1)):
            for x in range(max(0, int(px - pr)), min(size, int(px + pr) + 1)):
                d = math.hypot(x - px, y - py) / pr
                if d < 1.0:
                    # Lit on the upper left, shaded on the lower right, like a raised dot.
                    slope = ((px - x) + (py - y)) / pr
                    bump[y][x] += 0.18 * slope * (1.0 - d)
    light = (-0.45, -0.55, 0.70)
    norm = math.sqrt(sum(c * c for c in light))
    light = tuple(c / norm for c in light)

    img = Image.new("RGB", (size, size), TRANSPARENT)
    pixels = img.load()
    inside = [[False] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            dx = (x - centre) / radius
            dy = (y - centre) / radius
            r2 = dx * dx + dy * dy
            if r2 > 1.0:
                continue
            inside[y][x] = True
            dz = math.sqrt(max(0.0, 1.0 - r2))
            diffuse = max(0.0, dx * light[0] + dy * light[1] + dz * light[2])
            shade = 0.30 + 0.75 * diffuse + bump[y][x] + rng.uniform(-0.03, 0.03)
            highlight = max(0.0, diffuse - 0.9) * 4.0  # a soft gloss spot
            colour = tuple(
                max(1, min(254, int(c * shade + 255 * highlight * 0.5))) for c in base)
            pixels[x, y] = colour

    # One palette entry (index 0) is the transparent colour; the ball gets the rest.
    ball_only = img.quantize(colors=255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    palette = ball_only.getpalette()[: 255 * 3]
    out = Image.new("P", (size, size), 0)
    out.putpalette(list(TRANSPARENT) + palette)
    src = ball_only.load()
    dst = out.load()
    for y in range(size):
        for x in range(size):
            if inside[y][x]:
                dst[x, y] = src[x, y] + 1
    return out


def main():
    for name, size, base, seed in (("redball.gif", 185, (225, 30, 30), 11),
                                   ("yellowball.gif", 176, (245, 215, 40), 23)):
        img = ball(size, base, seed)
        img.save(os.path.join(OUT, name), transparency=0, optimize=False)
        opaque = sum(1 for p in img.getdata() if p != 0)
        print(f"{name}: {size}x{size}, {100.0 * (1 - opaque / (size * size)):.1f}% transparent")


if __name__ == "__main__":
    main()
