#!/usr/bin/env python3
"""Reads back an animated export of scrivel-cli with a decoder of its own and checks it.

  check_animation.py gif FILE --frames N --delay CS --size WxH [--transparent]
  check_animation.py apng FILE --frames N --delay NUM/DEN --size WxH [--max-bytes B]
  check_animation.py frames FOLDER --frames N --size WxH

gif: every block is walked and every image is LZW-decoded to width x height indices; the file
must loop forever; each frame's delay, disposal (2 with transparency, else 1) and transparent
index (0 with transparency, else none) are checked. apng: every chunk's CRC is checked, the frame
count, plays and each frame's delay; every frame's image data inflates to the rows of its size.
frames: frame_00000.jpg ... are all there, nothing else, each a baseline JPEG of the size.
Prints one summary line; exits 1 with the reason on the first difference.
"""
import argparse
import os
import struct
import sys
import zlib


def fail(message):
    print(message)
    sys.exit(1)


def size(text):
    width, height = text.split("x")
    return int(width), int(height)


def sub_blocks(data, at):
    out = bytearray()
    while True:
        length = data[at]
        at += 1
        if length == 0:
            return bytes(out), at
        out += data[at:at + length]
        at += length


def lzw_decode(minimum, data, pixel_count):
    clear, end = 1 << minimum, (1 << minimum) + 1
    table = [bytes([i]) for i in range(clear)] + [b"", b""]
    width, out, previous = minimum + 1, bytearray(), None
    bits, value, count = 0, 0, 0
    for byte in data:
        value |= byte << bits
        bits += 8
        while bits >= width:
            code = value & ((1 << width) - 1)
            value >>= width
            bits -= width
            if code == clear:
                table = table[:end + 1]
                width, previous = minimum + 1, None
                continue
            if code == end:
                return out
            if code < len(table):
                entry = table[code]
                if previous is not None:
                    table.append(previous + entry[:1])
            elif previous is not None and code == len(table):
                entry = previous + previous[:1]
                table.append(entry)
            else:
                fail(f"bad LZW code {code}")
            out += entry
            previous = entry
            if len(table) == (1 << width) and width < 12:
                width += 1
    if len(out) != pixel_count:
        fail("LZW stream without its end code")
    return out


def check_gif(path, args):
    data = open(path, "rb").read()
    if data[:6] != b"GIF89a":
        fail("no GIF89a header")
    width, height, packed = struct.unpack("<HHB", data[6:11])
    if (width, height) != size(args.size):
        fail(f"GIF is {width}x{height}, expected {args.size}")
    at = 13
    if packed & 0x80:
        at += 3 * (2 << (packed & 7))
    loops, frames, control = False, [], None
    while True:
        if at >= len(data):
            fail("no trailer")
        kind = data[at]
        if kind == 0x3B:
            break
        if kind == 0x21:
            label = data[at + 1]
            body, at = sub_blocks(data, at + 2)
            if label == 0xF9:
                flags, delay, index = struct.unpack("<BHB", body[:4])
                control = ((flags >> 2) & 7, delay, index if flags & 1 else None)
            elif label == 0xFF and body[:11] == b"NETSCAPE2.0" and body[11:14] == b"\x01\x00\x00":
                loops = True
            continue
        if kind != 0x2C:
            fail(f"unknown block {kind:#x} at {at}")
        x, y, w, h, flags = struct.unpack("<HHHHB", data[at + 1:at + 10])
        at += 10
        if flags & 0x80:
            at += 3 * (2 << (flags & 7))
        minimum = data[at]
        stream, at = sub_blocks(data, at + 1)
        indices = lzw_decode(minimum, stream, w * h)
        if (x, y, w, h) != (0, 0, width, height) or len(indices) != w * h:
            fail(f"frame {len(frames)} covers {w}x{h} at {x},{y} with {len(indices)} pixels")
        frames.append(control)
        control = None
    if not loops:
        fail("the GIF does not loop forever")
    if len(frames) != args.frames:
        fail(f"{len(frames)} frames, expected {args.frames}")
    expected = (2, int(args.delay), 0) if args.transparent else (1, int(args.delay), None)
    for k, frame in enumerate(frames):
        if frame != expected:
            fail(f"frame {k}: (disposal, delay, transparent index) {frame}, expected {expected}")
    print(f"gif {width}x{height} frames {len(frames)} delay {args.delay} loop")


def chunks(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("no PNG signature")
    at = 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            fail(f"bad CRC in {kind}")
        yield kind.decode(), body
        at += 12 + length


def check_apng(path, args):
    data = open(path, "rb").read()
    if args.max_bytes is not None and len(data) > args.max_bytes:
        fail(f"{len(data)} bytes, more than {args.max_bytes}")
    width = height = channels = None
    declared = plays = None
    delays, frames = [], []
    for kind, body in chunks(data):
        if kind == "IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            channels = {6: 4, 3: 1}.get(colour)
            if depth != 8 or channels is None:
                fail(f"unexpected bit depth {depth} or colour type {colour}")
        elif kind == "acTL":
            declared, plays = struct.unpack(">II", body)
        elif kind == "fcTL":
            _, w, h, _, _, numerator, denominator = struct.unpack(">IIIIIHH", body[:24])
            delays.append(f"{numerator}/{denominator}")
            frames.append([w, h, bytearray()])
        elif kind in ("IDAT", "fdAT") and frames:
            frames[-1][2] += body if kind == "IDAT" else body[4:]
    if (width, height) != size(args.size):
        fail(f"PNG is {width}x{height}, expected {args.size}")
    if plays != 0:
        fail(f"plays {plays}, expected 0 (forever)")
    if declared != args.frames or len(frames) != args.frames:
        fail(f"{declared} frames declared and {len(frames)} written, expected {args.frames}")
    if any(delay != args.delay for delay in delays):
        fail(f"delays {sorted(set(delays))}, expected {args.delay}")
    for k, (w, h, compressed) in enumerate(frames):
        if len(zlib.decompress(bytes(compressed))) != h * (1 + w * channels):
            fail(f"frame {k} does not inflate to {w}x{h}")
    print(f"apng {width}x{height} frames {len(frames)} delay {args.delay} bytes {len(data)}")


def jpeg_size(data):
    if data[:3] != b"\xff\xd8\xff":
        fail("no JPEG SOI marker")
    at = 2
    while at < len(data):
        marker, length = data[at + 1], struct.unpack(">H", data[at + 2:at + 4])[0]
        if marker == 0xC0:
            height, width = struct.unpack(">HH", data[at + 5:at + 9])
            return width, height
        at += 2 + length
    fail("no baseline frame header")


def check_frames(folder, args):
    names = sorted(os.listdir(folder))
    expected = [f"frame_{k:05}.jpg" for k in range(args.frames)]
    if names != expected:
        fail(f"files {names[:3]}... ({len(names)}), expected {expected[0]}..{expected[-1]}")
    for name in names:
        found = jpeg_size(open(os.path.join(folder, name), "rb").read())
        if found != size(args.size):
            fail(f"{name} is {found[0]}x{found[1]}, expected {args.size}")
    print(f"frames {len(names)} of {args.size}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["gif", "apng", "frames"])
    parser.add_argument("path")
    parser.add_argument("--frames", type=int, required=True)
    parser.add_argument("--size", required=True)
    parser.add_argument("--delay")
    parser.add_argument("--transparent", action="store_true")
    parser.add_argument("--max-bytes", type=int)
    args = parser.parse_args()
    {"gif": check_gif, "apng": check_apng, "frames": check_frames}[args.kind](args.path, args)


main()
