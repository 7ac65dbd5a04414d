#!/usr/bin/python3
"""Draws the crash reporter's pictures: the 61x61 logo, the small icon and the icon file."""
from PIL import Image, ImageDraw

RED = (191, 39, 44, 255)
WHITE = (255, 255, 255, 255)


def logo(size):
    scale = 4
    big = size * scale
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((0, 0, big - 1, big - 1), radius=big // 5, fill=RED)
    # A camera body with its lens, and a "V" cut into the lens.
    m = big / 61.0
    draw.rounded_rectangle((10 * m, 18 * m, 42 * m, 45 * m), radius=4 * m, fill=WHITE)
    draw.polygon([(42 * m, 27 * m), (52 * m, 21 * m), (52 * m, 42 * m), (42 * m, 36 * m)], fill=WHITE)
    draw.ellipse((17 * m, 22 * m, 35 * m, 40 * m), fill=RED)
    draw.polygon([(20.5 * m, 26 * m), (24 * m, 26 * m), (26 * m, 32.5 * m), (28 * m, 26 * m),
                  (31.5 * m, 26 * m), (27.5 * m, 37 * m), (24.5 * m, 37 * m)], fill=WHITE)
    return image.resize((size, size), Image.LANCZOS)


logo(61).save("vl-icon-red.png")
logo(16).save("vl-icon-small.png")
logo(256).save("VLMixdesk_icon.ico", sizes=[(16, 16), (32, 32), (48, 48), (128, 128), (256, 256)])
