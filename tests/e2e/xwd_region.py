#!/usr/bin/env python3
"""Counts the pixels of a region of an X screen dump (xwd -root) that are dark enough to be text.

Usage: xwd -root -silent | xwd_region.py X Y WIDTH HEIGHT [MAX_LEVEL]
Prints the number of pixels whose red, green and blue are all at most MAX_LEVEL (default 170).
"""
import struct
import sys

data = sys.stdin.buffer.read()
fields = struct.unpack(">25I", data[:100])
(header_size, _version, _format, _depth, width, height, _xoffset, byte_order, _unit, _bit_order, _pad,
 bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_rgb, _entries, ncolors) = fields[:20]
if bits_per_pixel not in (24, 32):
    sys.exit("xwd_region: only 24- and 32-bit screens are read, this one has %d bits per pixel" % bits_per_pixel)
size = bits_per_pixel // 8
pixels = header_size + ncolors * 12
x0, y0, w, h = (int(v) for v in sys.argv[1:5])
level = int(sys.argv[5]) if len(sys.argv) > 5 else 170
endian = "<" if byte_order == 0 else ">"


def channel(value, mask):
    shift = (mask & -mask).bit_length() - 1
    return (value & mask) >> shift


dark = 0
for y in range(max(y0, 0), min(y0 + h, height)):
    row = pixels + y * bytes_per_line
    for x in range(max(x0, 0), min(x0 + w, width)):
        raw = data[row + x * size:row + (x + 1) * size]
        value = int.from_bytes(raw, "little" if endian == "<" else "big")
        if max(channel(value, red_mask), channel(value, green_mask), channel(value, blue_mask)) <= level:
            dark += 1
print(dark)
