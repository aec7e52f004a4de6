#!/usr/bin/env python3
"""Prints the version resource (VERSIONINFO) of a Windows program or library, one line per field:

    fixed 1.0.0.0            the binary file version (VS_FIXEDFILEINFO)
    fixed-product 1.0.0.0    the binary product version
    FileVersion 1.0.0        each string of the StringFileInfo table, by name
    ...

Read from the file itself, the way Explorer's Properties do, with nothing but the PE and
resource layouts. Exit status 1, with the reason on stderr, when the file has no version
resource or is not a PE file.

Usage: pe_version.py FILE
"""
import struct
import sys

RT_VERSION = 16


class Bad(Exception):
    pass


def u16(data, at):
    return struct.unpack_from("<H", data, at)[0]


def u32(data, at):
    return struct.unpack_from("<I", data, at)[0]


def version_resource(data):
    """The bytes of the first RT_VERSION resource."""
    if data[:2] != b"MZ":
        raise Bad("not a Windows program (no MZ header)")
    pe = u32(data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise Bad("not a PE file")
    sections = u16(data, pe + 6)
    optional_size = u16(data, pe + 20)
    optional = pe + 24
    magic = u16(data, optional)
    directories = optional + (96 if magic == 0x10B else 112)  # PE32 or PE32+
    resource_rva = u32(data, directories + 2 * 8)
    if resource_rva == 0:
        raise Bad("no resources")
    table = optional + optional_size
    spans = []
    for i in range(sections):
        at = table + 40 * i
        size, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
        spans.append((rva, max(size, raw_size), raw))

    def offset(rva):
        for start, size, raw in spans:
            if start <= rva < start + size:
                return raw + rva - start
        raise Bad("address 0x%x is in no section" % rva)

    root = offset(resource_rva)

    def entries(directory):
        named, numbered = u16(data, directory + 12), u16(data, directory + 14)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, directory + 16 + 8 * i)
            yield name, target

    def first_leaf(target):
        while target & 0x80000000:
            target = next(entries(root + (target & 0x7FFFFFFF)))[1]
        rva, size = struct.unpack_from("<II", data, root + target)
        return data[offset(rva):offset(rva) + size]

    for name, target in entries(root):
        if name == RT_VERSION:
            return first_leaf(target)
    raise Bad("no version resource")


def parse_block(data, at):
    """One VS_VERSIONINFO-style block: (key, value bytes, text flag, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_bytes = value_length * 2 if kind == 1 else value_length
    value = data[value_at:value_at + value_bytes]
    children = []
    child = (value_at + value_bytes + 3) & ~3
    while child < end:
        block = parse_block(data, child)
        children.append(block)
        child = (block[4] + 3) & ~3
    return key, value, kind, children, end


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        with open(sys.argv[1], "rb") as f:
            data = f.read()
        resource = version_resource(data)
        key, value, _, children, _ = parse_block(resource, 0)
        if key != "VS_VERSION_INFO" or len(value) < 52 or u32(value, 0) != 0xFEEF04BD:
            raise Bad("the version resource has no VS_FIXEDFILEINFO")
        ms, ls, pms, pls = struct.unpack_from("<IIII", value, 8)
        print("fixed %d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))
        print("fixed-product %d.%d.%d.%d" % (pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF))
        for name, _, _, tables, _ in children:
            if name != "StringFileInfo":
                continue
            for _, _, _, strings, _ in tables:
                for field, text, _, _, _ in strings:
                    print("%s %s" % (field, text.decode("utf-16-le").rstrip("\0")))
    except (Bad, struct.error, IndexError, StopIteration, UnicodeDecodeError) as e:
        print("pe_version.py: %s: %s" % (sys.argv[1], e), file=sys.stderr)
        return 1
    except OSError as e:
        print("pe_version.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
