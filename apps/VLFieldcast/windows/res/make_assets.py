#!/usr/bin/env python3
"""Draws the windows' pictures (channel strip backgrounds, overload lamp, icons, value tip).

Run from anywhere with Debian's python3 and PIL: python3 make_assets.py."""
import os
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
S = 4  # supersampling factor


def save(img, rel):
    path = os.path.join(HERE, "res", rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, optimize=True)


def panel(w, h, fill, edge, radius=3):
    img = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
    ImageDraw.Draw(img).rounded_rectangle([0, 0, w * S - 1, h * S - 1], radius * S, fill=fill,
                                          outline=edge, width=S)
    return img.resize((w, h), Image.LANCZOS)


def lamp(colour, glow):
    img = Image.new("RGBA", (7, 4), colour)
    d = ImageDraw.Draw(img)
    d.line([(1, 1), (5, 1)], fill=glow)
    return img


def speaker(on):
    img = Image.new("RGBA", (20 * S, 20 * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    c = (230, 230, 230, 255) if on else (150, 150, 150, 255)
    d.polygon([(3 * S, 7 * S), (7 * S, 7 * S), (11 * S, 3 * S), (11 * S, 17 * S), (7 * S, 13 * S),
               (3 * S, 13 * S)], fill=c)
    if on:
        d.arc([9 * S, 5 * S, 16 * S, 15 * S], -60, 60, fill=c, width=int(1.5 * S))
    else:
        d.line([(13 * S, 7 * S), (18 * S, 13 * S)], fill=c, width=int(1.5 * S))
        d.line([(18 * S, 7 * S), (13 * S, 13 * S)], fill=c, width=int(1.5 * S))
    return img.resize((20, 20), Image.LANCZOS)


save(panel(20, 20, (30, 30, 30, 255), (56, 56, 56, 255)), "AudioMixerLine/audiomixer-background-gain.png")
save(panel(20, 20, (22, 22, 22, 255), (56, 56, 56, 255)), "AudioMixerLine/audiomixer-background-ppms.png")
save(speaker(False), "AudioMixerLine/icons/audiomixer-icon-volume-off.png")
save(speaker(True), "AudioMixerLine/icons/audiomixer-icon-volume-on.png")
save(lamp((70, 20, 20, 255), (90, 30, 30, 255)), "ppm/ppm_ovr_off_color.png")
save(lamp((230, 30, 30, 255), (255, 120, 120, 255)), "ppm/ppm_ovr_on_color.png")
save(panel(20, 16, (40, 40, 40, 235), (90, 90, 90, 255), 2), "tooltip_bg.png")


def no_audio():
    img = Image.new("RGBA", (102 * S, 102 * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    grey = (110, 110, 110, 255)
    d.ellipse([6 * S, 6 * S, 96 * S, 96 * S], outline=grey, width=3 * S)
    d.polygon([(30 * S, 42 * S), (42 * S, 42 * S), (58 * S, 28 * S), (58 * S, 74 * S), (42 * S, 60 * S),
               (30 * S, 60 * S)], fill=grey)
    d.line([(64 * S, 40 * S), (78 * S, 62 * S)], fill=grey, width=3 * S)
    d.line([(78 * S, 40 * S), (64 * S, 62 * S)], fill=grey, width=3 * S)
    return img.resize((102, 102), Image.LANCZOS)


def flat(w, h, colour):
    return Image.new("RGBA", (w, h), colour)


save(no_audio(), "converter/no_audio.png")
save(panel(20, 20, (44, 44, 46, 255), (60, 60, 62, 255)), "button/gray_blue/off_disabled.png")
save(panel(20, 20, (40, 56, 76, 255), (60, 76, 96, 255)), "button/gray_blue/on_disabled.png")
save(flat(8, 17, (38, 38, 40, 255)), "scrollbar/h_bg_left.png")
save(flat(8, 17, (30, 30, 32, 255)), "scrollbar/h_bg_right.png")


def combo(fill_top, fill_bottom, edge, arrow):
    """A field 50 x 30 with the arrow in its 30-pixel right border; the middle columns are plain."""
    w, h = 50, 30
    img = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for y in range(h * S):
        t = y / (h * S - 1)
        c = tuple(int(a + (b - a) * t) for a, b in zip(fill_top, fill_bottom)) + (255,)
        d.line([(S, y), (w * S - S - 1, y)], fill=c)
    mask = Image.new("L", (w * S, h * S), 0)
    ImageDraw.Draw(mask).rounded_rectangle([0, 0, w * S - 1, h * S - 1], 3 * S, fill=255)
    body = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
    body.paste(img, (0, 0), mask)
    d = ImageDraw.Draw(body)
    d.rounded_rectangle([0, 0, w * S - 1, h * S - 1], 3 * S, outline=edge, width=S)
    d.line([(w * S - 28 * S, 6 * S), (w * S - 28 * S, h * S - 6 * S)], fill=edge, width=S)
    cx, cy = (w - 15) * S, 15 * S
    d.polygon([(cx - 4 * S, cy - 2 * S), (cx + 4 * S, cy - 2 * S), (cx, cy + 3 * S)], fill=arrow)
    return body.resize((w, h), Image.LANCZOS)


def radio(state, checked):
    """A ball with a ring that shows on the dark window; the chosen one gets a blue ring and a large dot."""
    fills = {"norm": (36, 36, 38, 255), "hover": (50, 50, 53, 255), "down": (28, 28, 29, 255),
             "disabled": (40, 40, 41, 255)}
    rings = {"norm": (124, 124, 128, 255), "hover": (170, 170, 176, 255), "down": (100, 100, 104, 255),
             "disabled": (66, 66, 68, 255)}
    marks = {"norm": (105, 187, 255, 255), "hover": (150, 210, 255, 255), "down": (80, 150, 210, 255),
             "disabled": (96, 96, 98, 255)}
    img = Image.new("RGBA", (20 * S, 20 * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    ring = marks[state] if checked else rings[state]
    d.ellipse([1.5 * S, 1.5 * S, 18.5 * S, 18.5 * S], fill=fills[state], outline=ring, width=2 * S)
    if checked:
        d.ellipse([5.5 * S, 5.5 * S, 14.5 * S, 14.5 * S], fill=marks[state])
    return img.resize((20, 20), Image.LANCZOS)


def check_disabled(checked):
    img = Image.new("RGBA", (20 * S, 20 * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([2 * S, 2 * S, 18 * S, 18 * S], 3 * S, fill=(40, 40, 41, 255), outline=(24, 24, 25, 255),
                        width=S)
    if checked:
        d.line([(6 * S, 10 * S), (9 * S, 13.5 * S), (14.5 * S, 6.5 * S)], fill=(80, 80, 82, 255),
               width=int(2.2 * S), joint="curve")
    return img.resize((20, 20), Image.LANCZOS)


def preview_sign(defunct):
    """Large sign drawn over a preview without pictures: a camera crossed out, or a warning."""
    w, h = 120, 90
    img = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    grey = (150, 150, 150, 255)
    if defunct:
        red = (214, 64, 52, 255)
        d.polygon([(60 * S, 8 * S), (104 * S, 80 * S), (16 * S, 80 * S)], outline=red, width=4 * S)
        d.line([(60 * S, 32 * S), (60 * S, 58 * S)], fill=red, width=5 * S)
        d.ellipse([57 * S, 65 * S, 63 * S, 71 * S], fill=red)
    else:
        d.rounded_rectangle([22 * S, 28 * S, 78 * S, 64 * S], 5 * S, outline=grey, width=3 * S)
        d.polygon([(80 * S, 46 * S), (98 * S, 34 * S), (98 * S, 58 * S)], outline=grey, width=3 * S)
        d.line([(18 * S, 18 * S), (102 * S, 76 * S)], fill=(214, 64, 52, 255), width=4 * S)
    return img.resize((w, h), Image.LANCZOS)


for name, args in {"up": ((44, 44, 46), (34, 34, 36), (16, 16, 17, 255), (190, 190, 190, 255)),
                   "hover": ((56, 56, 59), (42, 42, 44), (16, 16, 17, 255), (230, 230, 230, 255)),
                   "open": ((30, 30, 31), (38, 38, 40), (16, 16, 17, 255), (105, 187, 255, 255)),
                   "disabled": ((38, 38, 39), (34, 34, 35), (28, 28, 29, 255), (80, 80, 82, 255))}.items():
    save(combo(*args), "combo/combo_%s.png" % name)
for state in ("norm", "hover", "down", "disabled"):
    save(radio(state, False), "check_ball/un_%s.png" % state)
    save(radio(state, True), "check_ball/ch_%s.png" % state)
save(check_disabled(False), "check/un_disabled.png")
save(check_disabled(True), "check/ch_disabled.png")
save(panel(8, 8, (0, 0, 0, 255), (70, 70, 72, 255), 0), "list_border.png")
save(flat(17, 8, (30, 30, 32, 255)), "scrollbar/v_bg_top.png")
save(flat(17, 8, (30, 30, 32, 255)), "scrollbar/v_bg_bot.png")
save(panel(20, 20, (26, 26, 27, 255), (62, 62, 66, 255)), "input-fadespeed.png")
save(panel(20, 20, (34, 34, 35, 255), (46, 46, 48, 255)), "input-fadespeed-disabled.png")
os.makedirs(os.path.join(HERE, "VL", "QVLMultiview.data"), exist_ok=True)
preview_sign(False).save(os.path.join(HERE, "VL", "QVLMultiview.data", "icon-nosignal-large.png"), optimize=True)
preview_sign(True).save(os.path.join(HERE, "VL", "QVLMultiview.data", "icon-defunct-large.png"), optimize=True)
