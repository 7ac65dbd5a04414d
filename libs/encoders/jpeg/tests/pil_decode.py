"""Decodes a JPEG with PIL: prints width, height and the sampling of each component, and writes the
RGB pixels to the output file."""
import sys

from PIL import Image

image = Image.open(sys.argv[1])
image.load()
sampling = " ".join("%dx%d" % (h, v) for (_, h, v, _) in image.layer)
print(image.size[0], image.size[1], image.format, sampling)
with open(sys.argv[2], "wb") as out:
    out.write(image.convert("RGB").tobytes())
