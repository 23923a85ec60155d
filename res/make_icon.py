#!/usr/bin/env python3
"""Writes a Windows icon file with 16-colour (4 bits per pixel) images.

Each image comes from a text file of equal-length lines, one character per
pixel: a hexadecimal digit is an index into the standard 16-colour palette,
"." is a transparent pixel. ImageMagick cannot be trusted to keep an icon at
4 bits per pixel, hence this writer.

usage: make_icon.py OUTPUT.ico IMAGE.txt [IMAGE.txt ...]
"""
import struct
import sys

# The standard Windows 16-colour palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
TRANSPARENT = "."
BITS_PER_PIXEL = 4
ICON_DIR_SIZE = 6
DIR_ENTRY_SIZE = 16
BITMAP_INFO_HEADER_SIZE = 40


def read_pixels(path):
    """Returns the image's rows, top first, each a string of pixel characters."""
    with open(path, encoding="ascii") as source:
        rows = source.read().split()
    size = len(rows)
    if not 0 < size <= 255 or any(len(row) != size for row in rows):
        sys.exit(f"{path}: the image must be square, 1 to 255 pixels")
    allowed = set("0123456789abcdef" + TRANSPARENT)
    for number, row in enumerate(rows, 1):
        bad = set(row) - allowed
        if bad:
            sys.exit(f"{path}:{number}: unknown pixel characters {''.join(sorted(bad))}")
    return rows


def padded(row_bytes):
    """Pads one bitmap row to the 32-bit boundary that bitmap rows keep."""
    return row_bytes + bytes(-len(row_bytes) % 4)


def colour_row(row):
    """Packs one row at 4 bits per pixel, the left pixel in the high nibble.
    Transparent pixels are black, so that the mask alone decides them."""
    indices = [0 if pixel == TRANSPARENT else int(pixel, 16) for pixel in row]
    if len(indices) % 2:
        indices.append(0)
    return padded(bytes(high << 4 | low for high, low in zip(indices[::2], indices[1::2])))


def mask_row(row):
    """Packs one row of the AND mask: a set bit leaves the screen unchanged."""
    bits = [1 if pixel == TRANSPARENT else 0 for pixel in row]
    bits += [0] * (-len(bits) % 8)
    return padded(bytes(
        sum(bit << (7 - shift) for shift, bit in enumerate(bits[start:start + 8]))
        for start in range(0, len(bits), 8)))


def image_data(rows):
    """The icon image: a bitmap header of twice the height (colour plus mask),
    the palette, then the colour and mask bitmaps, each bottom row first."""
    size = len(rows)
    colours = b"".join(colour_row(row) for row in reversed(rows))
    mask = b"".join(mask_row(row) for row in reversed(rows))
    header = struct.pack("<IiiHHIIiiII", BITMAP_INFO_HEADER_SIZE, size, 2 * size, 1,
                         BITS_PER_PIXEL, 0, len(colours) + len(mask), 0, 0, 0, 0)
    palette = b"".join(struct.pack("BBBB", blue, green, red, 0) for red, green, blue in PALETTE)
    return header + palette + colours + mask


def icon_file(images):
    """The icon file: its directory, one entry per image, then the images."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = ICON_DIR_SIZE + DIR_ENTRY_SIZE * len(images)
    entries, bodies = [], []
    for rows in images:
        body = image_data(rows)
        size = len(rows)
        entries.append(struct.pack("<BBBBHHII", size, size, len(PALETTE), 0, 1,
                                   BITS_PER_PIXEL, len(body), offset))
        bodies.append(body)
        offset += len(body)
    return directory + b"".join(entries) + b"".join(bodies)


def main(arguments):
    if len(arguments) < 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    output, sources = arguments[0], arguments[1:]
    data = icon_file([read_pixels(path) for path in sources])
    with open(output, "wb") as target:
        target.write(data)


if __name__ == "__main__":
    main(sys.argv[1:])
