#!/usr/bin/python3
"""Draws all of the reader's artwork and writes it into reader/res/.

Run from anywhere:  /usr/bin/python3 reader/art/draw_art.py [--preview PNG]

Output (deterministic, same bytes on every run):
  f1.bmp .. f16.bmp   pieces of the painted window frame, 24-bit BMP
  book.bmp            the open book of the header, 24-bit BMP, colour key
  min_*.bmp, max_*.bmp, close_*.bmp
                      window buttons (leave / enter / down), 21x21 24-bit BMP
  glyph_*.png         24x24 button glyphs with alpha
  reader.qrc          the Qt resource file listing all of the above

The book and the window buttons are drawn over a solid key colour (KEY); the
window draws them transparently by masking out the colour of their bottom-left
pixel.  Their antialiased edges are blended over the exact frame colours that
lie behind them in the window, so they look smooth without a real alpha channel.

--preview PNG composes the frame for a 733x540 window exactly as the window
paints it, with buttons, book, title labels and glyphs, for a visual check.
"""

import argparse
import math
import os

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
RES = os.path.normpath(os.path.join(HERE, "..", "res"))
FONTS = "/usr/share/fonts/truetype/dejavu/"

KEY = (255, 0, 255)  # transparency key of book.bmp and the window buttons
BACK = (0xE7, 0xE3, 0xE7)  # window background between header and footer

# Frame palette.
OUTLINE = (0x31, 0x30, 0x29)
TITLE_LIGHT = (0xEF, 0xEF, 0xF7)
HEAD_DARK = (0x9A, 0xB0, 0xC5)
HEAD_LIGHT = (0xBB, 0xCA, 0xD9)
LINE_DARK = (0x38, 0x48, 0x58)
BAND = (0x7B, 0x9E, 0xBD)
BAND_HILITE = (0xA9, 0xC1, 0xD7)

# Cross-section of the window edge tube, outside to inside on the left edge
# and inside to outside on the right edge: the same piece serves both sides,
# lit from the left.
TUBE = [OUTLINE, (0xC8, 0xD4, 0xE0), (0xA6, 0xB8, 0xCA), (0x94, 0xA9, 0xBE),
        (0x76, 0x8F, 0xA8), OUTLINE]


def hexc(s):
    s = s.lstrip("#")
    return tuple(int(s[i:i + 2], 16) for i in (0, 2, 4))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def ramp(stops, n):
    """n colours interpolated through stops [(index, colour), ...]."""
    out = []
    for i in range(n):
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= i <= p1:
                t = 0.0 if p1 == p0 else (i - p0) / (p1 - p0)
                out.append(mix(c0, c1, t))
                break
        else:
            out.append(stops[-1][1] if i > stops[-1][0] else stops[0][1])
    return out


def smooth(t):
    return t * t * (3 - 2 * t)


def column(colours):
    im = Image.new("RGB", (1, len(colours)))
    im.putdata(colours)
    return im


def row(colours):
    im = Image.new("RGB", (len(colours), 1))
    im.putdata(colours)
    return im


# ---------------------------------------------------------------------------
# Frame pieces
# ---------------------------------------------------------------------------

# Title strip, light left part (f2) and darker right part (f4): 27 rows.
TITLE = ([OUTLINE] + ramp([(0, hexc("#F6F8FB")), (1, hexc("#D3DDE7")),
                           (11, TITLE_LIGHT), (13, TITLE_LIGHT),
                           (24, hexc("#B2C3D3"))], 25) + [OUTLINE])
TITLE_DARK = ([OUTLINE] + ramp([(0, hexc("#B3C3D3")), (1, hexc("#8AA1B8")),
                                (11, hexc("#A5B8CA")), (13, hexc("#A5B8CA")),
                                (24, hexc("#657F99"))], 25) + [OUTLINE])

# Header band (f10): 56 rows, dark line near its foot, band colour below it.
HEADER = (ramp([(0, HEAD_DARK), (26, HEAD_LIGHT), (52, HEAD_DARK)], 53) +
          [LINE_DARK, BAND, BAND])

# Tab band (f12): 23 rows, stretched to 25 by the window.
TABBAND = ([LINE_DARK, BAND_HILITE] +
           ramp([(0, hexc("#8DABC7")), (19, BAND)], 20) + [BAND])

# Footer band (f15): 53 rows.
FOOTER = ([LINE_DARK, hexc("#D7DFE8")] +
          ramp([(0, HEAD_DARK), (25, HEAD_LIGHT), (50, HEAD_DARK)], 51))


def stretch_rows(src, n):
    """Rows of src as the window shows them when a piece of len(src) rows is
    stretched to n rows (nearest pixel, as the frame is painted)."""
    return [src[min(len(src) - 1, int((i + 0.5) * len(src) / n))] for i in range(n)]


def f1():
    im = Image.new("RGB", (6, 28))
    px = im.load()
    for y in range(27):
        for x in range(6):
            c = TITLE[y]
            if 0 < y < 26 and x == 1:
                c = mix(c, (255, 255, 255), 0.45)
            if x == 0:
                c = OUTLINE
            px[x, y] = c
    for x in range(6):
        px[x, 27] = TUBE[x]
    return im


def f3():
    """Joint between the light and the dark part of the title strip: a slanted
    edge with a dark rim, supersampled."""
    ss = 8
    w, h = 9, 27
    im = Image.new("RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            if y in (0, h - 1):
                px[x, y] = OUTLINE
                continue
            acc = [0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    fx = x + (sx + 0.5) / ss
                    fy = y + (sy + 0.5) / ss
                    # boundary runs from (1.5, 26) at the foot to (7.5, 1) at the top
                    bx = 1.5 + 6.0 * (26 - fy) / 25
                    d = fx - bx
                    if d < -0.6:
                        c = TITLE[y]
                    elif d < 0.6:
                        c = hexc("#4E6378")
                    elif d < 1.4:
                        c = mix(TITLE_DARK[y], (255, 255, 255), 0.35)
                    else:
                        c = TITLE_DARK[y]
                    for i in range(3):
                        acc[i] += c[i]
            px[x, y] = tuple(int(round(v / (ss * ss))) for v in acc)
    return im


def f5():
    im = Image.new("RGB", (6, 36))
    px = im.load()
    for y in range(27):
        for x in range(6):
            c = TITLE_DARK[y]
            if 0 < y < 26 and x == 4:
                c = mix(c, OUTLINE, 0.25)
            if x == 5:
                c = OUTLINE
            px[x, y] = c
    for y in range(27, 36):
        for x in range(6):
            px[x, y] = TUBE[x]
    return im


def f6():
    return row(TUBE)


def tube_h():
    """Cross-section of the bottom edge, top (inside) to bottom (outside)."""
    return [OUTLINE] + TUBE[1:5] + [OUTLINE]


def f7():
    im = Image.new("RGB", (6, 6))
    px = im.load()
    th = tube_h()
    for y in range(6):
        for x in range(6):
            # mitre: nearer the left outer edge -> left tube, else bottom tube
            if x < 5 - y:
                px[x, y] = TUBE[x]
            elif x > 5 - y:
                px[x, y] = th[y]
            else:
                px[x, y] = mix(TUBE[x], th[y], 0.5) if x not in (0, 5) else OUTLINE
    return im


def f8():
    return column(tube_h())


def f9():
    im = Image.new("RGB", (6, 6))
    px = im.load()
    th = tube_h()
    for y in range(6):
        for x in range(6):
            if x > y:
                px[x, y] = TUBE[x]
            elif x < y:
                px[x, y] = th[y]
            else:
                px[x, y] = mix(TUBE[x], th[y], 0.5) if x not in (0, 5) else OUTLINE
    return im


def f10():
    return column(HEADER)


F11_TOP = 59  # window row of the notch's first row
F12_TOP = 58


def f11():
    """Slanted notch: the dark line of the header band climbs from its foot to
    the top line of the tab band.  Left column matches the header band at the
    same window rows, right column matches the stretched tab band."""
    ss = 8
    w, h = 37, 22
    band_rows = stretch_rows(TABBAND, 25)  # window rows 58..82
    im = Image.new("RGB", (w, h))
    px = im.load()
    # line through pixel centres (0.5, 21.5) and (37.5, -0.5)
    x0, y0, x1, y1 = 0.5, 21.5, 37.5, -0.5
    slope = (y1 - y0) / (x1 - x0)
    norm = math.sqrt(1 + slope * slope)
    for y in range(h):
        wy = F11_TOP + y
        above = HEADER[wy - 27]
        below = band_rows[wy - F12_TOP]
        for x in range(w):
            acc = [0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    fx = x + (sx + 0.5) / ss
                    fy = y + (sy + 0.5) / ss
                    d = (fy - (y0 + slope * (fx - x0))) / norm  # >0 below
                    if d < -0.5:
                        c = above
                    elif d < 0.5:
                        c = LINE_DARK
                    elif d < 1.5:
                        c = BAND_HILITE
                    else:
                        c = below
                    for i in range(3):
                        acc[i] += c[i]
            px[x, y] = tuple(int(round(v / (ss * ss))) for v in acc)
    # the bottom row continues the header's dark line exactly
    px[0, h - 1] = LINE_DARK
    return im


def f12():
    return column(TABBAND)


def f13():
    cols = []
    for x in range(161):
        t = smooth(x / 160.0)
        cols.append(mix(hexc("#6D90B2"), BACK, t))
    return row(cols)


def f14():
    return f13().transpose(Image.FLIP_LEFT_RIGHT)


def f15():
    return column(FOOTER)


F16_TOP = 9  # first footer row under the ornament (window row H-49)


def f16():
    """Engraved divider on the footer: a groove (dark left, light right rim)
    that fades out at both ends, with a raised diamond in its middle."""
    ss = 8
    w, h = 5, 35
    im = Image.new("RGB", (w, h))
    px = im.load()
    dark = hexc("#4A627B")
    light = hexc("#F4F7FA")
    cx, cy = w / 2.0, h / 2.0
    for y in range(h):
        back = FOOTER[F16_TOP + y]
        for x in range(w):
            acc = [0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    fx = x + (sx + 0.5) / ss
                    fy = y + (sy + 0.5) / ss
                    fade = min(1.0, max(0.0, min(fy, h - fy) - 1.0) / 6.0)
                    c = back
                    if 1.5 <= fx < 2.5:
                        c = mix(back, dark, 0.9 * fade)
                    elif 2.5 <= fx < 3.5:
                        c = mix(back, light, 0.95 * fade)
                    dd = abs(fx - cx) + abs(fy - cy) * 0.8
                    if dd < 2.5:
                        if dd > 1.5:  # rim: lit from the top left
                            c = light if (fx - cx) + (fy - cy) < 0 else dark
                        else:
                            c = hexc("#6E90B2")
                    for i in range(3):
                        acc[i] += c[i]
            px[x, y] = tuple(int(round(v / (ss * ss))) for v in acc)
    return im


# ---------------------------------------------------------------------------
# Keyed pictures: book and window buttons
# ---------------------------------------------------------------------------


def key_onto(rgba, matte_rows, threshold=96):
    """Flatten an RGBA picture onto the given per-row background colours and
    put KEY wherever it is (nearly) transparent."""
    w, h = rgba.size
    out = Image.new("RGB", (w, h))
    src = rgba.load()
    dst = out.load()
    for y in range(h):
        m = matte_rows[y]
        for x in range(w):
            r, g, b, a = src[x, y]
            if a < threshold:
                dst[x, y] = KEY
            else:
                t = a / 255.0
                c = (int(round(r * t + m[0] * (1 - t))), int(round(g * t + m[1] * (1 - t))),
                     int(round(b * t + m[2] * (1 - t))))
                assert c != KEY
                dst[x, y] = c
    return out


def vgrad(size, top, bottom, stops=None):
    w, h = size
    cols = ramp(stops or [(0, top), (h - 1, bottom)], h)
    g = Image.new("RGBA", (w, h))
    g.putdata([c + (255,) for c in cols for _ in range(w)])
    return g


def fill_grad(img, mask, top, bottom):
    g = vgrad(img.size, top, bottom)
    img.paste(g, (0, 0), mask)


def shape_mask(size, draw_fn):
    m = Image.new("L", size, 0)
    draw_fn(ImageDraw.Draw(m))
    return m


BTN_TOP = 3  # window row of the buttons' first row
BTN_RADIUS = 4.0  # corner radius; three pixels in each corner are the key


def window_button(kind, state):
    S = 8
    N = 21
    big = N * S
    img = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    r = BTN_RADIUS * S
    box = (0, 0, big - 1, big - 1)
    if kind == "close":
        faces = {
            "leave": ("#EE7A6C", "#C0392B", "#7A1A12"),
            "enter": ("#FF9A8C", "#DC4B3C", "#8A2015"),
            "down": ("#A8281C", "#C8473A", "#5E120C"),
        }
    else:
        faces = {
            "leave": ("#F4F5F8", "#C3C8D0", "#4F5A66"),
            "enter": ("#FFFFFF", "#DCE1E8", "#56626F"),
            "down": ("#A9AFB8", "#CDD2D9", "#3D4752"),
        }
    top, bottom, rim = (hexc(c) for c in faces[state])
    down = state == "down"
    # rim
    m = shape_mask(img.size, lambda d: d.rounded_rectangle(box, r, fill=255))
    img.paste(Image.new("RGBA", img.size, rim + (255,)), (0, 0), m)
    # face
    inset = 1.0 * S
    fbox = (inset, inset, big - 1 - inset, big - 1 - inset)
    m = shape_mask(img.size, lambda d: d.rounded_rectangle(fbox, r - inset, fill=255))
    fill_grad(img, m, top, bottom)
    d = ImageDraw.Draw(img)
    if down:
        # inner shadow along the top and left edges: the face is pushed in
        sh = Image.new("RGBA", img.size, (0, 0, 0, 0))
        sd = ImageDraw.Draw(sh)
        sd.rounded_rectangle(fbox, r - inset, outline=(0, 0, 0, 70), width=int(1.0 * S))
        sh2 = Image.new("RGBA", img.size, (0, 0, 0, 0))
        sh2.paste(sh, (int(0.6 * S), int(0.6 * S)))
        sh2.putalpha(Image.composite(sh2.getchannel("A"), Image.new("L", img.size, 0), m))
        img.alpha_composite(sh2)
    else:
        # glossy highlight on the upper half
        hl = Image.new("RGBA", img.size, (0, 0, 0, 0))
        hd = ImageDraw.Draw(hl)
        hd.rounded_rectangle((inset, inset, big - 1 - inset, big / 2), r - inset,
                             fill=(255, 255, 255, 70))
        hl.putalpha(Image.composite(hl.getchannel("A"), Image.new("L", img.size, 0), m))
        img.alpha_composite(hl)
        # thin light line just inside the rim
        d.rounded_rectangle(fbox, r - inset, outline=(255, 255, 255, 110), width=int(0.7 * S))

    off = S if down else 0
    ink = (0x2A, 0x30, 0x38, 255) if kind != "close" else (255, 255, 255, 255)
    shadow = (255, 255, 255, 150) if kind != "close" else (0x70, 0x14, 0x0C, 160)

    def glyph(dd, dx, dy, colour):
        o = off
        if kind == "min":
            x0, x1 = 6 * S + o + dx, 15 * S + o + dx
            y0 = 13 * S + o + dy
            dd.rectangle((x0, y0, x1, y0 + 2.2 * S), fill=colour)
        elif kind == "max":
            x0, y0 = 5.5 * S + o + dx, 5.5 * S + o + dy
            x1, y1 = 15.5 * S + o + dx, 15.5 * S + o + dy
            dd.rectangle((x0, y0, x1, y1), outline=colour, width=int(1.2 * S))
            dd.rectangle((x0, y0, x1, y0 + 2.6 * S), fill=colour)
        else:
            a, b = 6.3 * S, 14.7 * S
            w = int(2.3 * S)
            dd.line((a + o + dx, a + o + dy, b + o + dx, b + o + dy), fill=colour, width=w)
            dd.line((b + o + dx, a + o + dy, a + o + dx, b + o + dy), fill=colour, width=w)

    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    glyph(ImageDraw.Draw(layer), 0, S * 0.8, shadow)
    img.alpha_composite(layer)
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    glyph(ImageDraw.Draw(layer), 0, 0, ink)
    img.alpha_composite(layer)

    small = img.resize((N, N), Image.LANCZOS)
    matte = TITLE_DARK[BTN_TOP:BTN_TOP + N]
    out = key_onto(small, matte)
    # every pixel outside the rounded square is the key, whatever the filter did
    px = out.load()
    for y in range(N):
        for x in range(N):
            cx = min(max(x + 0.5, BTN_RADIUS), N - BTN_RADIUS)
            cy = min(max(y + 0.5, BTN_RADIUS), N - BTN_RADIUS)
            if math.hypot(x + 0.5 - cx, y + 0.5 - cy) > BTN_RADIUS:
                px[x, y] = KEY
    return out


BOOK_POS = (29, 36)


def book():
    S = 4
    w, h = 40, 37
    img = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)

    def P(pts):
        return [(x * S, y * S) for x, y in pts]

    def curve(p0, p1, p2, n=24):
        pts = []
        for i in range(n + 1):
            t = i / n
            pts.append(((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
                        (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1]))
        return pts

    # cover, seen below the pages
    cover = (curve((1.2, 9.5), (10, 6.5), (20, 11.5)) + curve((20, 11.5), (30, 6.5), (38.8, 9.5))
             + [(38.8, 31.5)] + curve((38.8, 31.5), (30, 28.8), (20, 34.8))
             + curve((20, 34.8), (10, 28.8), (1.2, 31.5)))
    d.polygon(P(cover), fill=hexc("#1E3F66"))
    inner = (curve((2.4, 10.2), (10, 7.6), (20, 12.4)) + curve((20, 12.4), (30, 7.6), (37.6, 10.2))
             + [(37.6, 30.2)] + curve((37.6, 30.2), (30, 27.6), (20, 33.4))
             + curve((20, 33.4), (10, 27.6), (2.4, 30.2)))
    m = shape_mask(img.size, lambda dd: dd.polygon(P(inner), fill=255))
    fill_grad(img, m, hexc("#3C6FA5"), hexc("#24507F"))

    # page stack edges under each page
    for k, shade in ((2.2, "#B9BDC4"), (1.4, "#D2D5DA"), (0.7, "#E6E8EB")):
        left = (curve((3.5, 4.5 + k), (11, 1.8 + k), (19.6, 6.0 + k)) + [(19.6, 31.6)]
                + curve((19.6, 31.6), (11, 26.5 + k), (3.5, 29.2 + k * 0.3)))
        right = (curve((20.4, 6.0 + k), (29, 1.8 + k), (36.5, 4.5 + k)) + [(36.5, 29.2 + k * 0.3)]
                 + curve((36.5, 29.2 + k * 0.3), (29, 26.5 + k), (20.4, 31.6)))
        d.polygon(P(left), fill=hexc(shade))
        d.polygon(P(right), fill=hexc(shade))

    # the two open pages
    lp = (curve((3.5, 4.5), (11, 1.5), (19.6, 5.8)) + [(19.6, 30.5)]
          + curve((19.6, 30.5), (11, 25.6), (3.5, 28.2)))
    rp = (curve((20.4, 5.8), (29, 1.5), (36.5, 4.5)) + [(36.5, 28.2)]
          + curve((36.5, 28.2), (29, 25.6), (20.4, 30.5)))
    for poly, a, b in ((lp, "#FFFFFF", "#E9ECF1"), (rp, "#F6F8FA", "#E1E5EB")):
        m = shape_mask(img.size, lambda dd, poly=poly: dd.polygon(P(poly), fill=255))
        fill_grad(img, m, hexc(a), hexc(b))
    # shade of the fold
    fold = Image.new("RGBA", img.size, (0, 0, 0, 0))
    fd = ImageDraw.Draw(fold)
    for i in range(10):
        a = int(70 * (1 - i / 10.0) ** 2)
        fd.line(P([(20 - 0.25 * i, 6), (20 - 0.25 * i, 30.5)]), fill=(40, 60, 90, a), width=S // 2)
        fd.line(P([(20 + 0.25 * i, 6), (20 + 0.25 * i, 30.5)]), fill=(40, 60, 90, a), width=S // 2)
    fm = shape_mask(img.size, lambda dd: (dd.polygon(P(lp), fill=255), dd.polygon(P(rp), fill=255)))
    fold.putalpha(Image.composite(fold.getchannel("A"), Image.new("L", img.size, 0), fm))
    img.alpha_composite(fold)
    d = ImageDraw.Draw(img)
    d.line(P([(20, 6.2), (20, 30.6)]), fill=hexc("#8A97A8"), width=S // 2)

    # lines of text, following the curve of the pages
    for i in range(8):
        base = 8.2 + i * 2.55
        if i == 0:
            x_end_l, x_end_r = 15.5, 33.0
        elif i == 7:
            x_end_l, x_end_r = 12.0, 30.0
        else:
            x_end_l, x_end_r = 17.6, 34.6
        ink = (0x6C, 0x7A, 0x8C, 255) if i else (0x2F, 0x5E, 0x93, 255)
        for (xa, xb, mirror) in ((5.6, x_end_l, False), (22.6, x_end_r, True)):
            pts = []
            for j in range(17):
                x = xa + (xb - xa) * j / 16
                # 0 at the outer edge of the page, 1 at the fold
                u = (x - 3.5) / 16.1 if not mirror else (36.5 - x) / 16.1
                # the lines bend with the page: highest in the middle of each page
                sag = -2.4 * math.sin(math.pi * min(1, max(0, u)) * 0.5) * (1 - i / 11)
                pts.append((x, base + sag))
            d.line(P(pts), fill=ink, width=int(S * 0.75))
    # ribbon bookmark hanging out at the foot
    d.polygon(P([(24.5, 29.8), (26.3, 29.2), (26.3, 36.2), (25.4, 35.2), (24.5, 36.2)]),
              fill=hexc("#C0392B"))

    small = img.resize((w, h), Image.LANCZOS)
    return key_onto(small, HEADER[BOOK_POS[1] - 27:BOOK_POS[1] - 27 + h])


# ---------------------------------------------------------------------------
# Glyphs (24x24, alpha), drawn at 4x and reduced
# ---------------------------------------------------------------------------

GS = 4
G = 24 * GS


def canvas():
    return Image.new("RGBA", (G, G), (0, 0, 0, 0))


def reduce(img):
    return img.resize((24, 24), Image.LANCZOS)


def font(name, size):
    return ImageFont.truetype(FONTS + name, size)


def masked(img, mask, top, bottom):
    """Fill mask on img with a vertical gradient."""
    img.alpha_composite(Image.composite(vgrad(img.size, top, bottom),
                                        Image.new("RGBA", img.size, (0, 0, 0, 0)), mask))


def poly_mask(pts):
    return shape_mask((G, G), lambda d: d.polygon(pts, fill=255))


def stroke(img, pts, width, colour):
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    d = ImageDraw.Draw(layer)
    d.line(pts, fill=colour, width=int(width), joint="curve")
    r = width / 2.0
    for x, y in (pts[0], pts[-1]):
        d.ellipse((x - r, y - r, x + r, y + r), fill=colour)
    img.alpha_composite(layer)


def text_centered(img, txt, fnt, cx, cy, fill, stroke_w=0, stroke_fill=None):
    d = ImageDraw.Draw(img)
    l, t, r, b = d.textbbox((0, 0), txt, font=fnt, stroke_width=stroke_w)
    d.text((cx - (l + r) / 2.0, cy - (t + b) / 2.0), txt, font=fnt, fill=fill,
           stroke_width=stroke_w, stroke_fill=stroke_fill)


def text_mask(txt, fnt, cx, cy):
    m = Image.new("L", (G, G), 0)
    d = ImageDraw.Draw(m)
    l, t, r, b = d.textbbox((0, 0), txt, font=fnt)
    d.text((cx - (l + r) / 2.0, cy - (t + b) / 2.0), txt, font=fnt, fill=255)
    return m


def outlined_text(img, txt, fnt, cx, cy, top, bottom, edge, edge_w):
    d = ImageDraw.Draw(img)
    l, t, r, b = d.textbbox((0, 0), txt, font=fnt)
    pos = (cx - (l + r) / 2.0, cy - (t + b) / 2.0)
    d.text(pos, txt, font=fnt, fill=edge + (255,), stroke_width=edge_w, stroke_fill=edge + (255,))
    masked(img, text_mask(txt, fnt, cx, cy), top, bottom)


def check(img, pts, width, edge=hexc("#1B6A1B"), top=hexc("#7EE07E"), bottom=hexc("#23A023")):
    stroke(img, pts, width + 2.2 * GS, edge + (255,))
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    stroke(layer, pts, width, (255, 255, 255, 255))
    grad = vgrad(img.size, top, bottom)
    grad.putalpha(layer.getchannel("A"))
    img.alpha_composite(grad)


def pencil(img, tip, angle_deg, length, width):
    """A yellow pencil whose point is at tip, lying along angle_deg (the
    direction from the point towards the eraser)."""
    a = math.radians(angle_deg)
    ux, uy = math.cos(a), math.sin(a)
    vx, vy = -uy, ux

    def at(s, t):
        return (tip[0] + ux * s + vx * t, tip[1] + uy * s + vy * t)

    hw = width / 2.0
    cone = 0.22 * length
    ferrule = 0.11 * length
    eraser = 0.12 * length
    body_end = length - ferrule - eraser
    edge = (0x4A, 0x36, 0x10, 255)
    # outline of the whole pencil
    d = ImageDraw.Draw(img)
    ow = 1.1 * GS
    outline = [at(-ow, 0), at(cone, -hw - ow), at(length + ow * 0.6, -hw - ow),
               at(length + ow * 0.6, hw + ow), at(cone, hw + ow)]
    d.polygon(outline, fill=edge)
    # wood cone and graphite point
    d.polygon([at(0, 0), at(cone, -hw), at(cone, hw)], fill=(0xF0, 0xCE, 0x96, 255))
    d.polygon([at(0, 0), at(cone * 0.38, -hw * 0.38), at(cone * 0.38, hw * 0.38)],
              fill=(0x3A, 0x3A, 0x40, 255))
    # body in three facets
    d.polygon([at(cone, -hw), at(body_end, -hw), at(body_end, -hw / 3), at(cone, -hw / 3)],
              fill=(0xFF, 0xD9, 0x3D, 255))
    d.polygon([at(cone, -hw / 3), at(body_end, -hw / 3), at(body_end, hw / 3), at(cone, hw / 3)],
              fill=(0xF5, 0xB8, 0x00, 255))
    d.polygon([at(cone, hw / 3), at(body_end, hw / 3), at(body_end, hw), at(cone, hw)],
              fill=(0xD8, 0x92, 0x00, 255))
    # ferrule and eraser
    fe = body_end + ferrule
    d.polygon([at(body_end, -hw), at(fe, -hw), at(fe, hw), at(body_end, hw)],
              fill=(0xB8, 0xBE, 0xC6, 255))
    d.line([at(body_end + ferrule / 2, -hw), at(body_end + ferrule / 2, hw)],
           fill=(0x80, 0x88, 0x92, 255), width=int(0.7 * GS))
    d.polygon([at(fe, -hw), at(length, -hw), at(length, hw), at(fe, hw)],
              fill=(0xF0, 0x8C, 0x96, 255))


def g_lections():
    img = canvas()
    fnt = font("DejaVuSerif-Bold.ttf", 25 * GS)
    outlined_text(img, "§", fnt, G / 2, G / 2 + 0.5 * GS, hexc("#3F7FCB"), hexc("#123F7A"),
                  hexc("#0D2E59"), int(0.6 * GS))
    return reduce(img)


def g_labs():
    img = canvas()
    s = GS
    pts = [(2.2 * s, 13.8 * s), (5.6 * s, 12.0 * s), (9.4 * s, 20.6 * s), (14.2 * s, 3.6 * s),
           (22.2 * s, 3.6 * s)]
    stroke(img, pts, 2.6 * s, (0x12, 0x3F, 0x7A, 255))
    fnt = font("DejaVuSerif-BoldItalic.ttf", 12 * s)
    outlined_text(img, "x", fnt, 17.2 * s, 13.6 * s, hexc("#E0533F"), hexc("#A8261A"),
                  hexc("#7A1A12"), int(0.25 * s))
    return reduce(img)


def g_tests():
    img = canvas()
    s = GS
    d = ImageDraw.Draw(img)
    c, R = (11.0 * s, 11.0 * s), 10.0 * s
    box = (c[0] - R, c[1] - R, c[0] + R, c[1] + R)
    d.ellipse(box, fill=(0x1C, 0x4E, 0x8A, 255))
    m = shape_mask((G, G), lambda dd: dd.ellipse((box[0] + 1.2 * s, box[1] + 1.2 * s,
                                                  box[2] - 1.2 * s, box[3] - 1.2 * s), fill=255))
    masked(img, m, hexc("#6FA8E6"), hexc("#2B67AD"))
    r2 = R - 3.0 * s
    m = shape_mask((G, G), lambda dd: dd.ellipse((c[0] - r2, c[1] - r2, c[0] + r2, c[1] + r2),
                                                 fill=255))
    masked(img, m, hexc("#FFFFFF"), hexc("#E4EAF2"))
    d = ImageDraw.Draw(img)
    for k in range(12):
        a = math.radians(k * 30)
        r_in = r2 - (1.6 if k % 3 == 0 else 1.0) * s
        d.line((c[0] + math.cos(a) * r_in, c[1] + math.sin(a) * r_in,
                c[0] + math.cos(a) * (r2 - 0.2 * s), c[1] + math.sin(a) * (r2 - 0.2 * s)),
               fill=(0x3A, 0x4A, 0x5E, 255), width=int(0.8 * s))
    stroke(img, [c, (c[0], c[1] - 5.0 * s)], 1.4 * s, (0x22, 0x2A, 0x36, 255))
    stroke(img, [c, (c[0] + 3.6 * s, c[1] + 1.6 * s)], 1.4 * s, (0x22, 0x2A, 0x36, 255))
    d = ImageDraw.Draw(img)
    d.ellipse((c[0] - 1.1 * s, c[1] - 1.1 * s, c[0] + 1.1 * s, c[1] + 1.1 * s),
              fill=(0xC0, 0x39, 0x2B, 255))
    pencil(img, (11.0 * s, 22.4 * s), -42, 16.5 * s, 4.4 * s)
    return reduce(img)


def g_help():
    img = canvas()
    s = GS
    d = ImageDraw.Draw(img)
    box = (1.2 * s, 1.2 * s, 22.8 * s, 22.8 * s)
    d.ellipse(box, fill=(0x10, 0x42, 0x8A, 255))
    m = shape_mask((G, G), lambda dd: dd.ellipse((2.4 * s, 2.4 * s, 21.6 * s, 21.6 * s),
                                                 fill=255))
    masked(img, m, hexc("#66A9F0"), hexc("#1D5FB5"))
    # gloss
    gl = Image.new("RGBA", (G, G), (0, 0, 0, 0))
    ImageDraw.Draw(gl).ellipse((4.4 * s, 3.0 * s, 19.6 * s, 12.4 * s), fill=(255, 255, 255, 60))
    img.alpha_composite(gl)
    fnt = font("DejaVuSans-Bold.ttf", 17 * s)
    text_centered(img, "?", fnt, 12.1 * s, 12.4 * s, (255, 255, 255, 255),
                  int(0.35 * s), (0x0E, 0x3A, 0x78, 255))
    return reduce(img)


def page(img, x0, y0, x1, y1, corner):
    s = GS
    d = ImageDraw.Draw(img)
    pts = [(x0, y0), (x1 - corner, y0), (x1, y0 + corner), (x1, y1), (x0, y1)]
    d.polygon(pts, fill=(0x5A, 0x66, 0x74, 255))
    inner = [(x0 + s, y0 + s), (x1 - corner - 0.4 * s, y0 + s), (x1 - s, y0 + corner + 0.4 * s),
             (x1 - s, y1 - s), (x0 + s, y1 - s)]
    masked(img, poly_mask(inner), hexc("#FFFFFF"), hexc("#DDE3EA"))
    d = ImageDraw.Draw(img)
    d.polygon([(x1 - corner, y0 + 0.5 * s), (x1 - corner, y0 + corner), (x1 - 0.5 * s, y0 + corner)],
              fill=(0xB4, 0xBE, 0xCA, 255), outline=(0x5A, 0x66, 0x74, 255))


def g_info():
    img = canvas()
    s = GS
    page(img, 3.0 * s, 1.0 * s, 18.0 * s, 22.0 * s, 5.0 * s)
    d = ImageDraw.Draw(img)
    for i, (xa, xb) in enumerate(((5.5, 11.5), (5.5, 15.0), (5.5, 15.0), (5.5, 12.5), (5.5, 10.0))):
        y = (7.5 + i * 2.8) * s
        d.line((xa * s, y, xb * s, y), fill=(0x8C, 0x9A, 0xAA, 255), width=int(1.0 * s))
    check(img, [(9.6 * s, 15.6 * s), (13.6 * s, 19.6 * s), (21.6 * s, 9.4 * s)], 2.8 * s)
    return reduce(img)


def closed_book(img, back, pages, cover, colours):
    """A closed book seen from the front: back board, page edges at the foot,
    a gradient cover with its spine on the left. Boxes are in glyph units."""
    back_fill, page_fill, page_lines, cover_top, cover_bottom, spine, spine_light = colours
    s = GS
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(tuple(v * s for v in back), 1.6 * s, fill=back_fill)
    d.rectangle(tuple(v * s for v in pages), fill=page_fill)
    for k in range(3):
        y = (pages[1] + 0.8 + k * 0.8) * s
        d.line(((pages[0] + 0.4) * s, y, (pages[2] - 0.2) * s, y), fill=page_lines,
               width=int(0.35 * s))
    x0, y0, x1, y1 = cover
    m = shape_mask((G, G), lambda dd: dd.rounded_rectangle((x0 * s, y0 * s, x1 * s, y1 * s),
                                                           1.0 * s, fill=255))
    masked(img, m, cover_top, cover_bottom)
    d = ImageDraw.Draw(img)
    d.rectangle((x0 * s, y0 * s, (x0 + 2.2) * s, y1 * s), fill=spine)
    d.line(((x0 + 2.4) * s, (y0 + 0.2) * s, (x0 + 2.4) * s, (y1 - 0.2) * s), fill=spine_light,
           width=int(0.5 * s))


def g_key():
    img = canvas()
    s = GS
    # closed book, slightly turned: spine on the left, pages at the foot
    closed_book(img, (2.4, 2.0, 18.6, 21.6), (4.6, 17.4, 17.4, 20.4), (3.4, 3.0, 17.6, 17.0),
                ((0x3C, 0x42, 0x4A, 255), (0xF4, 0xF5, 0xF7, 255), (0xB6, 0xBB, 0xC2, 255),
                 hexc("#B9BEC6"), hexc("#7C838D"), (0x5E, 0x65, 0x6F, 255),
                 (0xD6, 0xDA, 0xDF, 255)))
    d = ImageDraw.Draw(img)
    # label on the cover
    d.rectangle((8.2 * s, 6.0 * s, 15.4 * s, 9.6 * s), fill=(0xEE, 0xF0, 0xF3, 255),
                outline=(0x5E, 0x65, 0x6F, 255), width=int(0.5 * s))
    pencil(img, (9.6 * s, 21.0 * s), -48, 18.0 * s, 4.4 * s)
    return reduce(img)


def g_about():
    img = canvas()
    s = GS
    d = ImageDraw.Draw(img)
    edge = (0x1F, 0x55, 0x9A, 255)
    body = (1.2 * s, 1.6 * s, 22.8 * s, 17.6 * s)
    tail = [(5.0 * s, 14.0 * s), (4.2 * s, 22.6 * s), (12.0 * s, 15.0 * s)]
    d.rounded_rectangle(body, 5.0 * s, fill=edge)
    d.polygon(tail, fill=edge)
    ib = (2.4 * s, 2.8 * s, 21.6 * s, 16.4 * s)
    itail = [(6.2 * s, 14.0 * s), (5.8 * s, 19.8 * s), (10.8 * s, 15.2 * s)]
    m = shape_mask((G, G), lambda dd: (dd.rounded_rectangle(ib, 4.0 * s, fill=255),
                                       dd.polygon(itail, fill=255)))
    masked(img, m, hexc("#FFFFFF"), hexc("#C6DDF6"))
    fnt = font("DejaVuSerif-Bold.ttf", 14 * s)
    outlined_text(img, "i", fnt, 12.0 * s, 9.4 * s, hexc("#3D86D6"), hexc("#184C92"),
                  hexc("#123F7A"), int(0.2 * s))
    return reduce(img)


CHECK_PTS = [(3.6, 12.6), (9.0, 18.6), (20.4, 5.4)]


def g_go():
    img = canvas()
    s = GS
    check(img, [(x * s, y * s) for x, y in CHECK_PTS], 3.6 * s)
    return reduce(img)


def g_alltest():
    img = canvas()
    s = GS
    check(img, [(1.8 * s, 12.6 * s), (5.6 * s, 16.8 * s), (13.4 * s, 6.4 * s)], 2.6 * s)
    check(img, [(9.4 * s, 13.0 * s), (13.0 * s, 16.8 * s), (22.2 * s, 5.0 * s)], 2.6 * s)
    return reduce(img)


def g_slovar():
    img = canvas()
    s = GS
    d = ImageDraw.Draw(img)
    # index tabs sticking out of the right side, behind the cover
    for k, col in enumerate(((0xD9, 0x3A, 0x2B), (0x2E, 0x9E, 0x44), (0x2F, 0x6F, 0xC4))):
        y = (4.4 + k * 5.0) * s
        d.rounded_rectangle((16.0 * s, y, 21.8 * s, y + 3.6 * s), 0.8 * s,
                            fill=(0x5A, 0x40, 0x10, 255))
        d.rounded_rectangle((16.6 * s, y + 0.6 * s, 21.2 * s, y + 3.0 * s), 0.5 * s,
                            fill=col + (255,))
    closed_book(img, (2.2, 1.6, 18.4, 22.2), (4.4, 18.0, 17.2, 21.0), (3.2, 2.6, 17.4, 17.6),
                ((0x7A, 0x56, 0x00, 255), (0xFA, 0xF6, 0xEA, 255), (0xC9, 0xBF, 0xA3, 255),
                 hexc("#FFE27A"), hexc("#E8A800"), (0xC2, 0x86, 0x00, 255),
                 (0xFF, 0xF2, 0xC0, 255)))
    fnt = font("DejaVuSerif-Bold.ttf", 10 * s)
    text_centered(img, "А", fnt, 11.6 * s, 9.6 * s, (0x7A, 0x56, 0x00, 255))
    return reduce(img)


def g_ok():
    img = canvas()
    s = GS
    check(img, [(x * s, y * s) for x, y in CHECK_PTS], 3.2 * s)
    return reduce(img)


def g_cancel():
    img = canvas()
    s = GS
    a, b = 5.0 * s, 19.0 * s
    for pts in ([(a, a), (b, b)], [(b, a), (a, b)]):
        stroke(img, pts, 5.6 * s, (0x7A, 0x14, 0x0E, 255))
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    for pts in ([(a, a), (b, b)], [(b, a), (a, b)]):
        stroke(layer, pts, 3.4 * s, (255, 255, 255, 255))
    grad = vgrad(img.size, hexc("#FF7B6B"), hexc("#C8281A"))
    grad.putalpha(layer.getchannel("A"))
    img.alpha_composite(grad)
    return reduce(img)


# ---------------------------------------------------------------------------

FRAME = [("f1", f1), ("f2", lambda: column(TITLE)), ("f3", f3),
         ("f4", lambda: column(TITLE_DARK)), ("f5", f5), ("f6", f6), ("f7", f7), ("f8", f8),
         ("f9", f9), ("f10", f10), ("f11", f11), ("f12", f12), ("f13", f13), ("f14", f14),
         ("f15", f15), ("f16", f16)]
FRAME_SIZES = {"f1": (6, 28), "f2": (1, 27), "f3": (9, 27), "f4": (1, 27), "f5": (6, 36),
               "f6": (6, 1), "f7": (6, 6), "f8": (1, 6), "f9": (6, 6), "f10": (1, 56),
               "f11": (37, 22), "f12": (1, 23), "f13": (161, 1), "f14": (161, 1),
               "f15": (1, 53), "f16": (5, 35)}
BUTTONS = [(k, s) for k in ("min", "max", "close") for s in ("leave", "enter", "down")]
GLYPHS = [("lections", g_lections), ("labs", g_labs), ("tests", g_tests), ("help", g_help),
          ("info", g_info), ("key", g_key), ("about", g_about), ("go", g_go),
          ("alltest", g_alltest), ("slovar", g_slovar), ("ok", g_ok), ("cancel", g_cancel)]


def write_qrc():
    lines = ["<!DOCTYPE RCC>", "<!-- Written by reader/art/draw_art.py -->", '<RCC version="1.0">']
    groups = [("/frame", [(n, n + ".bmp") for n, _ in FRAME]),
              ("/img", [("book", "book.bmp")]),
              ("/btn", [("%s_%s" % b, "%s_%s.bmp" % b) for b in BUTTONS]),
              ("/glyph", [(n, "glyph_%s.png" % n) for n, _ in GLYPHS])]
    for prefix, files in groups:
        lines.append('    <qresource prefix="%s">' % prefix)
        for alias, f in files:
            lines.append('        <file alias="%s">%s</file>' % (alias, f))
        lines.append("    </qresource>")
    lines.append("</RCC>")
    with open(os.path.join(RES, "reader.qrc"), "w", encoding="utf-8", newline="\n") as fh:
        fh.write("\n".join(lines) + "\n")


def generate():
    os.makedirs(RES, exist_ok=True)
    out = {}
    for name, fn in FRAME:
        im = fn()
        assert im.mode == "RGB" and im.size == FRAME_SIZES[name], name
        im.save(os.path.join(RES, name + ".bmp"))
        out[name] = im
    im = book()
    assert im.size == (40, 37) and im.getpixel((0, 36)) == KEY
    im.save(os.path.join(RES, "book.bmp"))
    out["book"] = im
    for kind, state in BUTTONS:
        im = window_button(kind, state)
        assert im.size == (21, 21) and im.getpixel((0, 20)) == KEY
        name = "%s_%s" % (kind, state)
        im.save(os.path.join(RES, name + ".bmp"))
        out[name] = im
    for name, fn in GLYPHS:
        im = fn()
        assert im.mode == "RGBA" and im.size == (24, 24)
        im.save(os.path.join(RES, "glyph_%s.png" % name), optimize=False)
        out["glyph_" + name] = im
    write_qrc()
    return out


# ---------------------------------------------------------------------------
# Preview
# ---------------------------------------------------------------------------


def keyed(im):
    """RGBA copy with the bottom-left colour made transparent."""
    key = im.getpixel((0, im.height - 1))
    rgba = im.convert("RGBA")
    rgba.putdata([(0, 0, 0, 0) if p[:3] == key else p for p in rgba.getdata()])
    return rgba


def paint_frame(art, W, H):
    img = Image.new("RGB", (W, H), BACK)

    def draw(name, x, y):
        img.paste(art[name], (x, y))

    def stretch(name, x, y, w, h):
        img.paste(art[name].resize((w, h), Image.NEAREST), (x, y))

    draw("f1", 0, 0)
    stretch("f2", 6, 0, W - 108, 27)
    draw("f3", W - 103, 0)
    stretch("f4", W - 94, 0, 88, 27)
    draw("f5", W - 6, 0)
    stretch("f6", 0, 28, 6, H - 34)
    stretch("f6", W - 6, 36, 6, H - 42)
    draw("f7", 0, H - 6)
    stretch("f8", 6, H - 6, W - 12, 6)
    draw("f9", W - 6, H - 6)
    stretch("f10", 6, 27, W - 12, 56)
    draw("f11", W - 525, 59)
    stretch("f12", W - 488, 58, 482, 25)
    stretch("f13", 6, 84, 161, 15)
    stretch("f14", W - 167, 84, 161, 15)
    d = ImageDraw.Draw(img)
    for top in (87, 91, 95):
        d.rectangle((6, top, W - 7, top), fill=BACK)
    stretch("f15", 6, H - 58, W - 12, 53)
    C = W // 2
    draw("f16", C - 100, H - 49)
    draw("f16", C + 100, H - 49)
    return img


def mock_button(img, x, y, w, h, glyph, text, fnt):
    d = ImageDraw.Draw(img)
    d.rectangle((x, y, x + w - 1, y + h - 1), fill=(0xF0, 0xF0, 0xF0), outline=(0x8A, 0x8A, 0x8A))
    d.line((x + 1, y + 1, x + w - 2, y + 1), fill=(255, 255, 255))
    tw = d.textlength(text, font=fnt)
    total = 24 + 6 + tw
    gx = int(x + (w - total) / 2)
    img.paste(glyph, (gx, y + (h - 24) // 2), glyph)
    d.text((gx + 30, y + h / 2), text, font=fnt, fill=(0x00, 0x38, 0x73), anchor="lm")


def preview(art, path):
    W, H = 733, 540
    frame = paint_frame(art, W, H).convert("RGBA")
    d = ImageDraw.Draw(frame)
    # content area, as a white page with a thin border
    d.rectangle((16, 109, W - 17, 109 + 362), fill=(255, 255, 255), outline=(0x7F, 0x9D, 0xB9))
    frame.alpha_composite(keyed(art["book"]), (29, 36))
    for i, kind in enumerate(("min", "max", "close")):
        frame.alpha_composite(keyed(art[kind + "_leave"]), (661 + 23 * i, 3))
    bold = font("DejaVuSans-Bold.ttf", 11)
    d.text((6, 6), "Сельвара", font=bold, fill=(0x04, 0x2F, 0x5E))
    fr = font("DejaVuSerif-BoldItalic.ttf", 17)
    for x, col in ((88, "#425C75"), (128, "#5B809F"), (168, "#97AEC4")):
        d.text((x + 2, 33), "dx", font=fr, fill=hexc(col))
        d.line((x + 2, 53, x + 24, 53), fill=hexc(col), width=1)
        d.text((x + 2, 54), "dy", font=fr, fill=hexc(col))
    small = font("DejaVuSans-Bold.ttf", 10)
    g = lambda n: art["glyph_" + n]
    for x, n, t in ((251, "lections", "Теория"), (410, "labs", "Практика"), (569, "tests", "Тесты")):
        mock_button(frame, x, 43, 149, 30, g(n), t, small)
    for x, n, t in ((16, "help", "Справка"), (138, "info", "Результаты"), (483, "key", "Журнал"),
                    (605, "about", "Авторы")):
        mock_button(frame, x, 493, 112, 30, g(n), t, small)
    d.text((W / 2, 96), "Справка", font=font("DejaVuSans-Bold.ttf", 12), fill=(0x3B, 0x3B, 0x3B),
           anchor="mm")
    # buttons of the chapter area and of the sign-in dialog
    for x, n, t in ((40, "go", "Открыть"), (200, "alltest", "Итоговый тест"),
                    (380, "slovar", "Словарь"), (540, "ok", "OK")):
        mock_button(frame, x, 420, 145, 30, g(n), t, small)
    mock_button(frame, 540, 380, 145, 30, g("cancel"), "Отмена", small)
    # every glyph at 1x and 3x, and the button states, below the window
    strip = Image.new("RGBA", (W, 150), (0xF0, 0xF0, 0xF0, 255))
    for i, (n, _) in enumerate(GLYPHS):
        strip.alpha_composite(g(n), (10 + 32 * i, 6))
        big = g(n).resize((72, 72), Image.NEAREST)
        if i < 9:
            strip.alpha_composite(big, (10 + 80 * i, 36))
    for i, (k, s) in enumerate(BUTTONS):
        tile = Image.new("RGBA", (25, 27), (0, 0, 0, 255))
        tile.paste(art["f4"].resize((25, 27)), (0, 0))
        tile.alpha_composite(keyed(art["%s_%s" % (k, s)]), (2, 3))
        strip.alpha_composite(tile, (400 + 30 * (i % 9), 6))
    out = Image.new("RGBA", (W, H + 150))
    out.paste(frame, (0, 0))
    out.paste(strip, (0, H))
    out.convert("RGB").save(path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--preview", metavar="PNG", help="also compose a preview picture")
    args = ap.parse_args()
    art = generate()
    if args.preview:
        preview(art, args.preview)


if __name__ == "__main__":
    main()
