#!/usr/bin/env python3
"""Writes a region of an X screen dump (xwd) as a PNG picture, to look at what a test saw.

Usage: xwd -root -silent | xwd_png.py OUT.png [X Y WIDTH HEIGHT]
Without a region, the whole dump.
"""
import struct
import sys
import zlib

data = sys.stdin.buffer.read()
fields = struct.unpack(">25I", data[:100])
(header_size, _version, _format, _depth, width, height, _xoffset, byte_order, _unit, _bit_order, _pad,
 bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_rgb, _entries, ncolors) = fields[:20]
if bits_per_pixel not in (24, 32):
    sys.exit("xwd_png: only 24- and 32-bit screens are read, this one has %d bits per pixel" % bits_per_pixel)
size = bits_per_pixel // 8
pixels = header_size + ncolors * 12
out = sys.argv[1]
x0, y0, w, h = (int(v) for v in sys.argv[2:6]) if len(sys.argv) > 5 else (0, 0, width, height)
x0, y0 = max(x0, 0), max(y0, 0)
w, h = min(w, width - x0), min(h, height - y0)
order = "little" if byte_order == 0 else "big"


def shift(mask):
    return (mask & -mask).bit_length() - 1


shifts = [(mask, shift(mask)) for mask in (red_mask, green_mask, blue_mask)]
rows = bytearray()
for y in range(y0, y0 + h):
    rows.append(0)  # no filter
    row = pixels + y * bytes_per_line
    for x in range(x0, x0 + w):
        value = int.from_bytes(data[row + x * size:row + (x + 1) * size], order)
        rows.extend(((value & mask) >> s) & 0xFF for mask, s in shifts)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


with open(out, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n")
    f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
    f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
    f.write(chunk(b"IEND", b""))
