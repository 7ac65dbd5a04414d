#!/usr/bin/env python3
"""Draws the tray icons and the blinking animation. Run from anywhere: python3 make_assets.py."""
import os
from PIL import Image, ImageDraw, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
SIZE = 44  # the tray scales it down; drawn at twice the usual 22 pixels
S = 8  # supersampling factor


OUTLINE = (22, 22, 24, 255)  # dark rim: the light camera reads on light panels as on dark ones


def shape(dot):
    """The camera (body, lens cut out, front) and the optional recording dot as an alpha mask."""
    w = h = SIZE * S
    mask = Image.new("L", (w, h), 0)
    d = ImageDraw.Draw(mask)
    top, bottom = h * 0.30, h * 0.70
    body = w * 0.62
    d.rounded_rectangle([w * 0.10, top, body, bottom], radius=h // 12, fill=255)
    cy = h / 2
    d.polygon([(body + S * 2, cy), (w * 0.90, top + S * 3), (w * 0.90, bottom - S * 3)], fill=255)
    lens = (bottom - top) / 4.5
    cx = (w * 0.10 + body) / 2
    d.ellipse([cx - lens, cy - lens, cx + lens, cy + lens], fill=0)
    dot_mask = Image.new("L", (w, h), 0)
    if dot:
        r = h * 0.12
        ImageDraw.Draw(dot_mask).ellipse([w * 0.78 - r, h * 0.2 - r, w * 0.78 + r, h * 0.2 + r], fill=255)
    return mask, dot_mask


def icon(colour, dot=None):
    w = h = SIZE * S
    body, dot_mask = shape(dot)
    both = Image.composite(Image.new("L", (w, h), 255), body, dot_mask)
    rim = both.filter(ImageFilter.MaxFilter(4 * S + 1))  # 4 pixels of rim at 44, 2 at the panel's 22
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    img.paste(OUTLINE, (0, 0), rim)
    img.paste(colour, (0, 0), body)
    if dot:
        img.paste(dot, (0, 0), dot_mask)
    return img.resize((SIZE, SIZE), Image.LANCZOS)


def main():
    out = os.path.join(HERE, "images")
    os.makedirs(out, exist_ok=True)
    grey, white, green = (214, 214, 218, 255), (255, 255, 255, 255), (60, 210, 90, 255)
    icon(grey).save(os.path.join(out, "fieldcast-icon_osx.png"), optimize=True)
    icon(white, green).save(os.path.join(out, "fieldcast-icon-on_osx.png"), optimize=True)
    # Six frames: the recording dot fades in and out twice; loops for ever (the tray ends it).
    frames = []
    for level in (0.0, 0.5, 1.0, 0.0, 0.5, 1.0):
        dot = tuple(int(c * level + 40 * (1 - level)) for c in green[:3]) + (255,)
        frames.append(icon(white, dot).convert("RGBA"))
    # Palette index 0 is the transparent one; the picture's colours follow it.
    palette_frames = []
    for frame in frames:
        colours = frame.convert("RGB").quantize(colors=255)
        shifted = colours.point(lambda i: i + 1)
        shifted.putpalette([0, 0, 0] + colours.getpalette()[:255 * 3])
        shifted.paste(0, mask=Image.eval(frame.getchannel("A"), lambda a: 255 if a < 128 else 0))
        palette_frames.append(shifted)
    palette_frames[0].save(os.path.join(out, "fieldcast-icon-blinking_osx.gif"), save_all=True,
                           append_images=palette_frames[1:], duration=120, loop=0, transparency=0, disposal=2,
                           optimize=False)

if __name__ == "__main__":
    main()
