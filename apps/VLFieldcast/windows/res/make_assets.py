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
