"""Prints what a Windows version resource (VS_VERSIONINFO, as wrestool
extracts it) says, one line each: "FixedFileVersion=a.b.c.d",
"FixedProductVersion=a.b.c.d", then every string as "Name=value".

    python3 version_info.py RESOURCE
"""
import struct
import sys


def node(data, at):
    """One block: its key, value and children, and where it ends."""
    length, value_length, text = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if text else value_length
    value = data[value_at:value_at + value_size]
    child_at = (value_at + value_size + 3) & ~3
    children = []
    while child_at < end:
        child, child_end = node(data, child_at)
        children.append(child)
        child_at = (child_end + 3) & ~3
    return (key, text, value, children), end


def strings(block):
    key, text, value, children = block
    if text and value:
        yield key, value.decode("utf-16-le").rstrip("\0")
    for child in children:
        yield from strings(child)


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    root, _ = node(data, 0)
    key, _, fixed, children = root
    if key != "VS_VERSION_INFO" or struct.unpack_from("<I", fixed)[0] != 0xFEEF04BD:
        sys.exit("not a version resource")
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", fixed, 8)
    for name, ms, ls in (("FixedFileVersion", file_ms, file_ls), ("FixedProductVersion", product_ms, product_ls)):
        print(f"{name}={ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}")
    for child in children:
        for name, value in strings(child):
            print(f"{name}={value}")


main()
