#!/usr/bin/env python3
"""Draws the layout dialog's button pictures and cursors as PNG files.

Each glyph is a list of simple vector shapes (filled polygons, strokes,
rings, discs) rasterised with 4 x 4 supersampling. Run it from the source
tree to refresh plugin/ui/resources/; the build embeds those files.
"""
import math
import os
import struct
import sys
import zlib

SS = 4  # supersampling per axis


def png(width, height, rgba):
    rows = b"".join(b"\0" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = 0.0 if dx == dy == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def inside_poly(px, py, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def covers(shape, x, y):
    kind = shape[0]
    if kind == "poly":
        return inside_poly(x, y, shape[1])
    if kind == "line":  # ("line", [points], width)
        pts, w = shape[1], shape[2]
        return any(seg_dist(x, y, *pts[i], *pts[i + 1]) <= w / 2 for i in range(len(pts) - 1))
    if kind == "ring":  # ("ring", cx, cy, r, width)
        return abs(math.hypot(x - shape[1], y - shape[2]) - shape[3]) <= shape[4] / 2
    if kind == "disc":
        return math.hypot(x - shape[1], y - shape[2]) <= shape[3]
    if kind == "arc":  # ("arc", cx, cy, r, width, from_deg, to_deg)
        _, cx, cy, r, w, a0, a1 = shape
        if abs(math.hypot(x - cx, y - cy) - r) > w / 2:
            return False
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return (a - a0) % 360 <= (a1 - a0) % 360
    raise ValueError(kind)


def render(width, height, layers, background=None):
    """layers: list of (colour rgba, shapes); later layers paint over earlier."""
    out = bytearray(width * height * 4)
    for y in range(height):
        for x in range(width):
            r = g = b = a = 0.0
            if background:
                r, g, b, a = (c / 255.0 for c in background)
            for colour, shapes in layers:
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        px, py = x + (sx + 0.5) / SS, y + (sy + 0.5) / SS
                        if any(covers(s, px, py) for s in shapes):
                            hits += 1
                cov = hits / (SS * SS) * colour[3] / 255.0
                if cov == 0:
                    continue
                na = cov + a * (1 - cov)
                r = (colour[0] / 255.0 * cov + r * a * (1 - cov)) / na
                g = (colour[1] / 255.0 * cov + g * a * (1 - cov)) / na
                b = (colour[2] / 255.0 * cov + b * a * (1 - cov)) / na
                a = na
            i = (y * width + x) * 4
            out[i:i + 4] = bytes(int(round(v * 255)) for v in (r, g, b, a))
    return out


def offset(shapes, dx, dy, scale=1.0):
    moved = []
    for s in shapes:
        k = s[0]
        if k == "poly":
            moved.append(("poly", [(x * scale + dx, y * scale + dy) for x, y in s[1]]))
        elif k == "line":
            moved.append(("line", [(x * scale + dx, y * scale + dy) for x, y in s[1]], s[2] * scale))
        elif k in ("ring", "disc"):
            moved.append((k, s[1] * scale + dx, s[2] * scale + dy) + tuple(v * scale for v in s[3:]))
        elif k == "arc":
            moved.append(("arc", s[1] * scale + dx, s[2] * scale + dy, s[3] * scale, s[4] * scale, s[5], s[6]))
    return moved


# Glyphs on a 16 x 16 design grid.
ARROW = [("poly", [(4, 1), (4, 14), (7, 11), (9.5, 15.5), (11.5, 14.5), (9, 10), (13, 10)])]
def curved_arrow():
    return [("arc", 8, 8.5, 5, 2, 200, 110), ("poly", [(8.5, 11), (8.5, 16.5), (4, 13.5)])]
HAND = [("disc", 8, 10.5, 4.2),
        ("line", [(4.6, 10), (4.6, 5)], 2), ("line", [(7, 9), (7, 3)], 2),
        ("line", [(9.4, 9), (9.4, 3.5)], 2), ("line", [(11.6, 10), (11.6, 5.5)], 2),
        ("line", [(3.8, 11), (2, 8.5)], 2)]
FIST = [("disc", 8, 10, 4.4), ("line", [(4.4, 8), (11.6, 8)], 3)]
TARGET = [("ring", 8, 8, 5, 1.5), ("line", [(8, 0.5), (8, 15.5)], 1.3), ("line", [(0.5, 8), (15.5, 8)], 1.3)]
MAGNIFIER = [("ring", 6.5, 6.5, 4.5, 1.8), ("line", [(10, 10), (14.5, 14.5)], 2.6)]
MINUS = [("line", [(4.3, 6.5), (8.7, 6.5)], 1.5)]
PLUS = MINUS + [("line", [(6.5, 4.3), (6.5, 8.7)], 1.5)]
# The zoom buttons are only 12 pixels high: their glyphs are drawn on the
# pixel grid itself (12 x 12), with the strokes on whole pixel rows and
# columns so that the plus and minus stay crisp.
SMALL_MAGNIFIER = [("ring", 5.5, 5.5, 4.0, 1.2), ("line", [(8.8, 8.8), (11.2, 11.2)], 2.0)]
SMALL_MINUS = [("line", [(3.6, 5.5), (7.4, 5.5)], 1.0)]
SMALL_PLUS = SMALL_MINUS + [("line", [(5.5, 3.6), (5.5, 7.4)], 1.0)]
POINTING = [("line", [(6, 2.5), (6, 10)], 2.2), ("disc", 8.5, 11.5, 4),
            ("line", [(8.5, 8.5), (8.5, 7.5)], 2), ("line", [(10.8, 9), (10.8, 8)], 2)]
LEFT = [("poly", [(9, 3), (9, 15), (3, 9)])]
RIGHT = [("poly", [(3, 3), (3, 15), (9, 9)])]

BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
NORMAL_BG = (236, 236, 236, 255)
SELECTED_BG = (70, 110, 190, 255)


def button(width, height, glyph, selected, design=16.0):
    scale = min(width, height) / design * 0.95
    dx = (width - design * scale) / 2
    dy = (height - design * scale) / 2
    shapes = offset(glyph, dx, dy, scale)
    return render(width, height, [(WHITE if selected else BLACK, shapes)],
                  SELECTED_BG if selected else NORMAL_BG)


def zoom_button(width, height, glyph, selected):
    shapes = offset(glyph, (width - height) // 2, 0)
    return render(width, height, [(WHITE if selected else BLACK, shapes)],
                  SELECTED_BG if selected else NORMAL_BG)


def cursor(glyph):
    scale = 2.0 * 0.8
    shapes = offset(glyph, 3, 3, scale)
    # A white rim makes the black glyph visible on any picture.
    rim = []
    for s in shapes:
        if s[0] == "line":
            rim.append(("line", s[1], s[2] + 3))
        elif s[0] == "ring":
            rim.append(("ring", s[1], s[2], s[3], s[4] + 3))
        elif s[0] == "arc":
            rim.append(("arc", s[1], s[2], s[3], s[4] + 3, s[5] - 8, s[6] + 8))
        elif s[0] == "disc":
            rim.append(("disc", s[1], s[2], s[3] + 1.5))
        else:
            pts = s[1]
            rim.append(("poly", pts))
            rim.append(("line", pts + [pts[0]], 3))
    return render(32, 32, [(WHITE, rim), (BLACK, shapes)])


def double_arrow(angle_deg):
    """A curved double arrow around the direction angle_deg (screen angle,
    y down): an arc across that direction with a head at each end."""
    cx, cy, r = 8, 8, 6
    a = math.radians(angle_deg)
    ox, oy = cx - math.cos(a) * 2, cy - math.sin(a) * 2
    span = 50
    shapes = [("arc", ox, oy, r, 1.8, (angle_deg - span) % 360, (angle_deg + span) % 360)]
    for end in (-1, 1):
        e = math.radians(angle_deg + end * span)
        ex, ey = ox + math.cos(e) * r, oy + math.sin(e) * r
        tx, ty = -math.sin(e) * end, math.cos(e) * end  # tangent along the arc outwards
        nx, ny = math.cos(e), math.sin(e)
        shapes.append(("poly", [(ex + tx * 3.5, ey + ty * 3.5), (ex + nx * 2.6, ey + ny * 2.6),
                                (ex - nx * 2.6, ey - ny * 2.6)]))
    return shapes


def main(folder):
    os.makedirs(folder, exist_ok=True)
    pictures = {
        157: (22, 18, curved_arrow(), False), 162: (22, 18, curved_arrow(), True),
        158: (22, 18, ARROW, False), 159: (22, 18, ARROW, True),
        160: (22, 18, HAND, False), 161: (22, 18, HAND, True),
        163: (22, 18, TARGET, False), 164: (22, 18, TARGET, True),
        165: (22, 18, MAGNIFIER, False), 166: (22, 18, MAGNIFIER, True),
        172: (12, 18, LEFT, False), 174: (12, 18, LEFT, True),
        173: (12, 18, RIGHT, False), 175: (12, 18, RIGHT, True),
    }
    for number, (w, h, glyph, selected) in pictures.items():
        with open(os.path.join(folder, f"picture{number}.png"), "wb") as f:
            f.write(png(w, h, button(w, h, glyph, selected)))
    zoom_pictures = {
        167: (SMALL_MAGNIFIER + SMALL_MINUS, False), 169: (SMALL_MAGNIFIER + SMALL_MINUS, True),
        168: (SMALL_MAGNIFIER + SMALL_PLUS, False), 170: (SMALL_MAGNIFIER + SMALL_PLUS, True),
    }
    for number, (glyph, selected) in zoom_pictures.items():
        with open(os.path.join(folder, f"picture{number}.png"), "wb") as f:
            f.write(png(19, 12, zoom_button(19, 12, glyph, selected)))
    # Cursor number: (glyph, hot spot on the 32 x 32 picture).
    centre = (16, 16)
    cursors = {
        127: (ARROW, (9, 4)), 124: (curved_arrow(), centre), 125: (HAND, centre), 148: (FIST, centre),
        131: (TARGET, centre), 147: (POINTING, (12, 7)),
        1022: (MAGNIFIER, (13, 13)), 1023: (MAGNIFIER + MINUS, (13, 13)), 1024: (MAGNIFIER + PLUS, (13, 13)),
    }
    for k, number in enumerate([151, 152, 153, 154, 155, 156, 149, 150]):
        cursors[number] = (double_arrow(45 * k), centre)
    for number, (glyph, (hx, hy)) in cursors.items():
        with open(os.path.join(folder, f"cursor{number}.png"), "wb") as f:
            f.write(png(32, 32, cursor(glyph)))
        with open(os.path.join(folder, f"cursor{number}.hotspot"), "w") as f:
            f.write(f"{hx} {hy}\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "plugin", "ui", "resources"))
