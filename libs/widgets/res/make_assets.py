#!/usr/bin/env python3
"""Draws the toolkit's pictures (frames, buttons, check boxes, icons) into the two resource trees.

Run from anywhere: python3 make_assets.py. Shapes are drawn at 4x and reduced for smooth edges."""
import os
from PIL import Image, ImageDraw, ImageFilter

HERE = os.path.dirname(os.path.abspath(__file__))
WIDGETS = HERE
QTUTILS = os.path.join(HERE, "..", "..", "QtUtils", "res")
S = 4  # supersampling factor


def save(img, root, rel):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, optimize=True)


def canvas(w, h):
    return Image.new("RGBA", (w * S, h * S), (0, 0, 0, 0))


def reduce(img):
    return img.resize((img.width // S, img.height // S), Image.LANCZOS)


def vgradient(w, h, top, bottom):
    img = Image.new("RGBA", (w, h))
    d = ImageDraw.Draw(img)
    for y in range(h):
        t = y / max(1, h - 1)
        d.line([(0, y), (w, y)], fill=tuple(int(a + (b - a) * t) for a, b in zip(top, bottom)))
    return img


def rounded_mask(w, h, radius, inset=0):
    m = Image.new("L", (w * S, h * S), 0)
    ImageDraw.Draw(m).rounded_rectangle(
        [inset * S, inset * S, (w - inset) * S - 1, (h - inset) * S - 1], radius * S, fill=255)
    return m.resize((w, h), Image.LANCZOS)


def shadow(w, h, rect, radius, blur, alpha):
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(rect, radius, fill=(0, 0, 0, alpha))
    return img.filter(ImageFilter.GaussianBlur(blur))


def panel(w, h, box, radius, fill_top, fill_bottom, edge):
    """A rounded panel with a gradient fill and a one-pixel edge, placed in a w x h picture."""
    x0, y0, x1, y1 = box
    pw, ph = x1 - x0, y1 - y0
    body = vgradient(pw, ph, fill_top, fill_bottom)
    outer = rounded_mask(pw, ph, radius)
    inner = rounded_mask(pw, ph, max(0, radius - 1), 1)
    edge_img = Image.new("RGBA", (pw, ph), edge)
    layer = Image.composite(body, edge_img, inner)
    layer.putalpha(outer)
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    img.alpha_composite(layer, (x0, y0))
    return img


# --- message window frame: borders 15 left, 10 top, 15 right, 80 bottom
def message_frame():
    w, h = 64, 140
    img = shadow(w, h, (5, 4, w - 6, h - 4), 6, 3, 170)
    img.alpha_composite(panel(w, h, (6, 4, w - 6, h - 6), 5, (52, 52, 54), (40, 40, 42),
                              (78, 78, 80)))
    d = ImageDraw.Draw(img)
    # button bar: the lowest 80 rows hold the 62-pixel row of buttons and the bottom margin
    bar_top = h - 80
    bar = vgradient(w - 14, 80 - 8, (32, 32, 34), (27, 27, 29))
    mask = rounded_mask(w - 14, 80 - 8 + 6, 4).crop((0, 6, w - 14, 80 - 8 + 6))
    img.paste(bar, (7, bar_top), mask)
    d.line([(7, bar_top), (w - 8, bar_top)], fill=(20, 20, 21, 255))
    d.line([(7, bar_top + 1), (w - 8, bar_top + 1)], fill=(62, 62, 64, 255))
    return img


# --- waiting dialog frame: borders 3 left, 75 top, 3 right, 3 bottom; title bar 74 high
def waiting_frame():
    w, h = 24, 110
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    img.paste(vgradient(w, 75, (58, 58, 61), (42, 42, 45)), (0, 0))
    img.paste(vgradient(w, h - 75, (34, 34, 36), (28, 28, 30)), (0, 75))
    d = ImageDraw.Draw(img)
    d.line([(0, 74), (w, 74)], fill=(18, 18, 19, 255))
    d.line([(0, 75), (w, 75)], fill=(64, 64, 67, 255))
    d.rectangle([0, 0, w - 1, h - 1], outline=(12, 12, 13, 255))
    d.rectangle([1, 1, w - 2, h - 2], outline=(82, 82, 86, 255))
    return img


def button(w, h, top, bottom, edge, highlight):
    img = panel(w, h, (0, 0, w, h), 3, top, bottom, edge)
    d = ImageDraw.Draw(img)
    d.line([(3, 1), (w - 4, 1)], fill=highlight)
    return img


GRAY_STATES = {  # state: (top, bottom, edge, highlight)
    "up": ((74, 74, 77), (56, 56, 59), (24, 24, 25, 255), (98, 98, 102, 255)),
    "over": ((88, 88, 92), (66, 66, 70), (24, 24, 25, 255), (112, 112, 116, 255)),
    "down": ((44, 44, 46), (54, 54, 57), (16, 16, 17, 255), (44, 44, 46, 255)),
}
BLUE_STATES = {
    "up": ((86, 156, 214), (56, 118, 178), (22, 52, 84, 255), (120, 182, 232, 255)),
    "over": ((104, 172, 228), (66, 132, 194), (22, 52, 84, 255), (140, 196, 240, 255)),
    "down": ((46, 100, 156), (58, 118, 176), (16, 40, 66, 255), (46, 100, 156, 255)),
}


def check_box(state, checked):
    w = h = 20
    fills = {"up": ((40, 40, 42), (30, 30, 32)), "over": ((52, 52, 55), (38, 38, 40)),
             "down": ((26, 26, 27), (34, 34, 36))}
    top, bottom = fills[state]
    img = panel(w, h, (2, 2, 18, 18), 3, top, bottom, (14, 14, 15, 255))
    if checked:
        mark = canvas(w, h)
        d = ImageDraw.Draw(mark)
        colour = (105, 187, 255, 255) if state != "down" else (80, 150, 210, 255)
        d.line([(6 * S, 10 * S), (9 * S, 13.5 * S), (14.5 * S, 6.5 * S)], fill=colour,
               width=int(2.2 * S), joint="curve")
        img.alpha_composite(reduce(mark))
    return img


def scrollbar_images():
    out = {}
    out["v_bg.png"] = vgradient(17, 40, (30, 30, 32), (30, 30, 32))
    d = ImageDraw.Draw(out["v_bg.png"])
    d.line([(0, 0), (0, 39)], fill=(22, 22, 23, 255))
    out["h_bg.png"] = out["v_bg.png"].transpose(Image.TRANSPOSE)
    for state, fill in (("up", (78, 78, 82)), ("over", (98, 98, 103)), ("down", (60, 60, 64))):
        handle = panel(17, 40, (4, 2, 13, 38), 4, fill, fill, (fill[0] - 20,) * 3 + (255,))
        out["v_handle_%s.png" % state] = handle
        out["h_handle_%s.png" % state] = handle.transpose(Image.TRANSPOSE)
    return out


def message_icon(kind):
    size = 24
    img = canvas(size, size)
    d = ImageDraw.Draw(img)
    colours = {"success": (109, 192, 103), "info": (64, 133, 190), "warning": (246, 219, 53),
               "error": (207, 32, 46)}
    c = colours[kind] + (255,)
    white = (255, 255, 255, 255)
    dark = (34, 34, 36, 255)
    if kind == "warning":
        d.polygon([(12 * S, 1.5 * S), (23 * S, 22 * S), (1 * S, 22 * S)], fill=c)
        d.rounded_rectangle([10.9 * S, 7.5 * S, 13.1 * S, 15.5 * S], S, fill=dark)
        d.ellipse([10.8 * S, 17 * S, 13.2 * S, 19.4 * S], fill=dark)
    else:
        d.ellipse([1 * S, 1 * S, 23 * S, 23 * S], fill=c)
        if kind == "success":
            d.line([(6.5 * S, 12.5 * S), (10.5 * S, 16.5 * S), (17.5 * S, 8 * S)], fill=white,
                   width=int(2.6 * S), joint="curve")
        elif kind == "info":
            d.ellipse([10.6 * S, 5 * S, 13.4 * S, 7.8 * S], fill=white)
            d.rounded_rectangle([10.8 * S, 9.8 * S, 13.2 * S, 18.5 * S], S, fill=white)
        else:
            d.line([(8 * S, 8 * S), (16 * S, 16 * S)], fill=white, width=int(2.6 * S))
            d.line([(16 * S, 8 * S), (8 * S, 16 * S)], fill=white, width=int(2.6 * S))
    return reduce(img)


# --- popup frames: style 2 cuts shadows 10, 5, 10, 8 and a one-pixel border
def popup_frame(fill, edge):
    w, h = 41, 35
    img = shadow(w, h, (8, 5, w - 9, h - 6), 2, 2.5, 190)
    d = ImageDraw.Draw(img)
    d.rectangle([10, 5, w - 11, h - 9], fill=fill + (255,), outline=edge + (255,))
    return img


def popup_arrow(fill, edge, up):
    w, h = 19, 17
    img = canvas(w, h)
    d = ImageDraw.Draw(img)
    pts = [(0.5 * S, 16.5 * S), (9.5 * S, 7.5 * S), (18.5 * S, 16.5 * S)]
    d.polygon(pts, fill=fill + (255,), outline=edge + (255,))
    img = reduce(img)
    return img if up else img.transpose(Image.FLIP_TOP_BOTTOM)


def slider_images():
    out = {}
    bg = Image.new("RGBA", (17, 16), (0, 0, 0, 0))
    bg.alpha_composite(panel(17, 16, (1, 5, 16, 11), 2, (18, 18, 19), (26, 26, 28), (10, 10, 11, 255)))
    out["header-monitor-background.png"] = bg
    vol = Image.new("RGBA", (3, 16), (0, 0, 0, 0))
    vol.paste(vgradient(3, 4, (112, 190, 255), (64, 133, 190)), (0, 6))
    out["header-monitor-volume.png"] = vol
    for name, fill in (("over", ((218, 218, 222), (168, 168, 172))),
                       ("pressed", ((150, 150, 154), (190, 190, 194)))):
        knob = canvas(16, 16)
        d = ImageDraw.Draw(knob)
        d.ellipse([2 * S, 2 * S, 14 * S, 14 * S], fill=(20, 20, 21, 255))
        knob = reduce(knob)
        face = vgradient(16, 16, fill[0], fill[1])
        m = Image.new("L", (16 * S, 16 * S), 0)
        ImageDraw.Draw(m).ellipse([3 * S, 3 * S, 13 * S, 13 * S], fill=255)
        knob.paste(face, (0, 0), m.resize((16, 16), Image.LANCZOS))
        out["header-monitor-control-%s.png" % name] = knob
    return out


# --- draw button backgrounds, stretched with 5-pixel borders: a dark face when off; when on
# (checked, or a button that is not checkable) a lighter, tinted face inside a bright rim
DRAW_BUTTON_ACCENTS = {"grey": (214, 214, 220), "red": (255, 89, 76), "green": (144, 211, 79),
                       "blue": (105, 187, 255), "yellow": (246, 224, 86)}


def shade(colour, step):
    return tuple(max(0, min(255, c + step)) for c in colour)


def mix(a, b, t):
    return tuple(int(x + (y - x) * t) for x, y in zip(a, b))


def draw_button(top, bottom, edge, highlight=None, rim=None):
    w = h = 24
    img = panel(w, h, (0, 0, w, h), 4, top, bottom, edge + (255,))
    if highlight:
        ImageDraw.Draw(img).line([(4, 1), (w - 5, 1)], fill=highlight + (255,))
    if rim:
        layer = canvas(w, h)
        ImageDraw.Draw(layer).rounded_rectangle([1 * S, 1 * S, (w - 1) * S - 1, (h - 1) * S - 1], 3 * S,
                                                outline=rim + (255,), width=2 * S)
        img.alpha_composite(reduce(layer))
    return img


def draw_button_family(accent):
    """The four pictures (normal, under the pointer, pressed, disabled) of one family."""
    if accent is None:
        top, bottom = (58, 58, 62), (44, 44, 47)
        return {"": draw_button(top, bottom, (16, 16, 17), (80, 80, 85)),
                "-over": draw_button(shade(top, 12), shade(bottom, 10), (16, 16, 17), (98, 98, 104)),
                "-down": draw_button((32, 32, 34), (40, 40, 43), (10, 10, 11)),
                "-disabled": draw_button((42, 42, 44), (38, 38, 40), (30, 30, 31))}
    top, bottom = mix((88, 88, 94), accent, 0.22), mix((68, 68, 74), accent, 0.18)
    return {"": draw_button(top, bottom, (12, 12, 13), rim=accent),
            "-over": draw_button(shade(top, 14), shade(bottom, 12), (12, 12, 13), rim=shade(accent, 30)),
            "-down": draw_button(shade(top, -16), shade(bottom, -10), (8, 8, 9), rim=mix(accent, (0, 0, 0), 0.2)),
            "-disabled": draw_button((50, 50, 53), (44, 44, 47), (30, 30, 31), rim=mix(accent, (48, 48, 50), 0.6))}


def main():
    save(message_frame(), WIDGETS, "VL/QVLMessageWindow.data/border_img.png")
    save(waiting_frame(), WIDGETS, "res/waitingwnd/WaitingDialogBg.png")
    for state, args in GRAY_STATES.items():
        save(button(24, 30, *args), WIDGETS, "res/button/gray_blue/off_%s.png" % state)
        save(button(24, 30, *args), WIDGETS, "res/button/gray/btn_%s.png" % state)
    for state, args in BLUE_STATES.items():
        save(button(24, 30, *args), WIDGETS, "res/button/gray_blue/on_%s.png" % state)
    for state in ("up", "over", "down"):
        save(check_box(state, False), WIDGETS, "res/check/un_%s.png" % state)
        save(check_box(state, True), WIDGETS, "res/check/ch_%s.png" % state)
    for name, img in scrollbar_images().items():
        save(img, WIDGETS, "res/scrollbar/" + name)
    for kind in ("success", "info", "warning", "error"):
        save(message_icon(kind), WIDGETS, "res/message_icons/modal-icon-%s.png" % kind)
    save(vgradient(8, 8, (31, 31, 33), (31, 31, 33)), WIDGETS, "res/popup_list_bg.png")
    families = {"button-default": None}
    families.update({"button-selected-" + name: accent for name, accent in DRAW_BUTTON_ACCENTS.items()})
    for family, accent in families.items():
        for suffix, img in draw_button_family(accent).items():
            save(img, WIDGETS, "VL/QVLDrawButton.data/%s%s.png" % (family, suffix))

    for prefix, fill, edge in (("dark", (31, 31, 33), (0, 0, 0)), ("grey", (58, 58, 61), (20, 20, 21))):
        save(popup_frame(fill, edge), QTUTILS, "QPopupBase.data/%s-frame.png" % prefix)
        save(popup_arrow(fill, edge, True), QTUTILS, "QPopupBase.data/%s-arrow_up.png" % prefix)
        save(popup_arrow(fill, edge, False), QTUTILS, "QPopupBase.data/%s-arrow_down.png" % prefix)
    for name, img in slider_images().items():
        save(img, QTUTILS, "QTrackValueSlider.data/" + name)


if __name__ == "__main__":
    main()
