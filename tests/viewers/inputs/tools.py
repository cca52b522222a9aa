#!/usr/bin/env python3
"""Small edits of picture files for the viewer fixtures (see make_inputs.sh).

  tools.py split-idat IN OUT SIZE    re-cut the IDAT data into chunks of SIZE bytes
  tools.py extra-chunks IN OUT       add ancillary and private chunks to an indexed PNG
  tools.py macbinary IN OUT          put a 128-byte MacBinary header in front
  tools.py gif-local IN OUT          move the global colour table into a local one,
                                     with a dummy global table and extensions before the image
  tools.py uuencode IN OUT NAME      uuencode with mail header lines before "begin"
  tools.py gif-screen IN OUT W H     give a GIF another logical screen size (the image stays)
  tools.py fli - OUT MAGIC           a small 8x3 animation (FLI 0xAF11 or FLC 0xAF12), a fuzz seed
"""
import binascii
import struct
import sys
import zlib

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_chunks(data):
    assert data[:8] == PNG_SIGNATURE
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def split_idat(data, size):
    chunks = list(png_chunks(data))
    idat = b"".join(body for kind, body in chunks if kind == b"IDAT")
    out = PNG_SIGNATURE
    written = False
    for kind, body in chunks:
        if kind != b"IDAT":
            out += chunk(kind, body)
        elif not written:
            for i in range(0, len(idat), size):
                out += chunk(b"IDAT", idat[i:i + size])
            written = True
    return out


# The chunks added by extra-chunks, in file order; the reader copies the
# ones marked True to the extra-chunk file.
def extra_chunks():
    return [
        (b"gAMA", struct.pack(">I", 45455), False),
        (b"cHRM", struct.pack(">8I", 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000), False),
        (b"sBIT", bytes([5, 6, 5]), True),
        (b"tRNS", bytes([0, 128, 200]), False),
        (b"pHYs", struct.pack(">IIB", 2835, 2836, 1), False),
        (b"oFFs", struct.pack(">iiB", -12, 34, 0), False),
        (b"sCAL", b"\x011.5\x000.25", False),
        (b"tEXt", b"Title\x00A rose", False),
        (b"tEXt", b"Comment\x00kept aside", True),
        (b"zTXt", b"Author\x00\x00" + zlib.compress(b"Someone " * 20), False),
        (b"prVt", b"private, safe to copy", True),
        (b"prVT", b"private, not safe to copy", False),
    ]


def add_extra_chunks(data):
    """gAMA, cHRM and sBIT go after IHDR, the rest after PLTE (tRNS needs the palette)."""
    extras = extra_chunks()
    before_palette = [c for c in extras if c[0] in (b"gAMA", b"cHRM", b"sBIT")]
    after_palette = [c for c in extras if c not in before_palette]
    out = PNG_SIGNATURE
    for kind, body in png_chunks(data):
        out += chunk(kind, body)
        added = before_palette if kind == b"IHDR" else after_palette if kind == b"PLTE" else []
        for extra_kind, extra_body, _ in added:
            out += chunk(extra_kind, extra_body)
    return out


def macbinary(data):
    header = bytearray(128)
    name = b"picture.png"
    header[1] = len(name)
    header[2:2 + len(name)] = name
    header[65:69] = b"PNGf"
    header[83:87] = struct.pack(">I", len(data))
    return bytes(header) + data


def gif_local(data):
    """Rewrites a GIF with a global table: the image gets that table as its
    local one, the global table becomes a misleading grey ramp, and comment,
    graphic control and application extensions come before the image."""
    flags = data[10]
    assert flags & 0x80, "needs a global colour table"
    size = 3 << ((flags & 7) + 1)
    table = data[13:13 + size]
    pos = 13 + size
    while data[pos] == 0x21:  # keep existing extensions out of the way
        pos += 2
        while data[pos]:
            pos += data[pos] + 1
        pos += 1
    assert data[pos] == 0x2C
    descriptor = bytearray(data[pos:pos + 10])
    rest = data[pos + 10:]
    ramp = bytes(v for i in range(size // 3) for v in (i, i, i))
    out = bytearray(data[:13]) + ramp
    out += b"\x21\xFE" + bytes([11]) + b"a comment\x00\x00" + b"\x00"
    out += b"\x21\xF9\x04\x01\x0A\x00\x03\x00"
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    descriptor[9] = (descriptor[9] & 0x40) | 0x80 | (flags & 7)
    out += descriptor + table + rest
    return bytes(out)


def gif_screen(data, width, height):
    return data[:6] + struct.pack("<HH", width, height) + data[10:]


def uuencode(data, name):
    lines = [b"From: someone@example.org", b"Subject: a picture", b""]
    lines.append(b"begin 644 " + name.encode())
    for i in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[i:i + 45], backtick=True).rstrip(b"\n"))
    lines += [b"`", b"end", b"", b"-- ", b"a signature"]
    return b"\n".join(lines) + b"\n"


def fli(magic):
    """Frames of every chunk kind: palette and byte runs, byte deltas,
    black, a literal frame, and word deltas for FLC."""
    def sub(kind, body):
        return struct.pack("<IH", 6 + len(body), kind) + body

    def frame(*chunks):
        body = b"".join(chunks)
        return struct.pack("<IHH8x", 16 + len(body), 0xF1FA, len(chunks)) + body

    palette = struct.pack("<H", 1) + b"\x00\x00" + bytes(range(256)) * 3
    runs = b"\x01\x08\x01" + b"\x02\xFC\x02\x03\x04\x05\x04\x09" + b"\x01\xF8" + bytes(range(16, 24))
    lc = struct.pack("<HH", 1, 2) + b"\x01\x02\x02\x40\x41" + b"\x01\x05\xFD\x33"
    frames = [frame(sub(4, palette), sub(15, runs)), frame(sub(12, lc)), frame(sub(13, b"")),
              frame(sub(16, bytes(range(100, 124))))]
    if magic == 0xAF12:
        ss2 = struct.pack("<HHHH", 2, 0xFFFF, 0x8077, 1) + b"\x01\x01\x21\x22" + struct.pack("<H", 1) + b"\x00\xFE\x05\x06"
        frames.append(frame(sub(7, ss2)))
    body = b"".join(frames)
    header = struct.pack("<IHHHHHHH", 128 + len(body), magic, len(frames), 8, 3, 8, 0, 5).ljust(128, b"\0")
    if magic == 0xAF12:
        header = header[:80] + struct.pack("<I", 128) + header[84:]
    return header + body


def main():
    command, source, target = sys.argv[1:4]
    if command == "fli":
        open(target, "wb").write(fli(int(sys.argv[4], 0)))
        return
    data = open(source, "rb").read()
    if command == "split-idat":
        out = split_idat(data, int(sys.argv[4]))
    elif command == "extra-chunks":
        out = add_extra_chunks(data)
    elif command == "macbinary":
        out = macbinary(data)
    elif command == "gif-local":
        out = gif_local(data)
    elif command == "uuencode":
        out = uuencode(data, sys.argv[4])
    elif command == "gif-screen":
        out = gif_screen(data, int(sys.argv[4]), int(sys.argv[5]))
    else:
        sys.exit(__doc__)
    open(target, "wb").write(out)


if __name__ == "__main__":
    main()
