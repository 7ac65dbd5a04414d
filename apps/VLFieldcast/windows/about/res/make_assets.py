#!/usr/bin/env python3
"""Draws the popups' camera pictures. Run from anywhere: python3 make_assets.py."""
import os
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
S = 8  # supersampling factor


def camera(w, h, colour):
    img = Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    body_w = int(w * 0.68 * S)
    pad = max(1, h // 8) * S
    d.rounded_rectangle([0, pad, body_w, h * S - pad - 1], radius=h * S // 6, fill=colour)
    lens = (h * S - 2 * pad) // 4
    cx, cy = body_w // 2, h * S // 2
    d.ellipse([cx - lens, cy - lens, cx + lens, cy + lens], fill=(0, 0, 0, 0))
    d.ellipse([cx - lens // 2, cy - lens // 2, cx + lens // 2, cy + lens // 2], fill=colour)
    d.polygon([(body_w + S, cy), (w * S - 1, pad), (w * S - 1, h * S - pad - 1)], fill=colour)
    return img.resize((w, h), Image.LANCZOS)


def main():
    out = os.path.join(HERE, "res", "UpdaterPopupWnd")
    os.makedirs(out, exist_ok=True)
    camera(46, 32, (255, 255, 255, 255)).save(os.path.join(out, "camera_icon.png"), optimize=True)
    camera(31, 22, (255, 255, 255, 255)).save(os.path.join(out, "23x14_camera_icon.png"), optimize=True)


if __name__ == "__main__":
    main()
