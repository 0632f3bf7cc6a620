"""Reads a Windows shortcut (.lnk, the Shell Link Binary File Format) field by
field, independently of the program that wrote it."""

import struct

HAS_ID_LIST, HAS_LINK_INFO, HAS_NAME, HAS_RELATIVE_PATH = 0x1, 0x2, 0x4, 0x8
HAS_WORKING_DIR, HAS_ARGUMENTS, HAS_ICON_LOCATION, IS_UNICODE = 0x10, 0x20, 0x40, 0x80
LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")


def _cstring(data, offset, wide=False):
    if wide:
        end = offset
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[offset:end].decode("utf-16-le")
    return data[offset:data.index(b"\0", offset)].decode("latin-1")


def read(path):
    """A dict: show, icon_index, target, description, relative_path, working_dir,
    arguments, icon_location (absent strings are None)."""
    with open(path, "rb") as f:
        data = f.read()
    size, clsid, flags = struct.unpack_from("<I16sI", data, 0)
    if size != 0x4C or clsid != LINK_CLSID:
        raise ValueError("%s is not a shell link" % path)
    icon_index, show = struct.unpack_from("<iI", data, 0x38)
    link = {"show": show, "icon_index": icon_index, "target": None}
    at = 0x4C
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & HAS_LINK_INFO:
        info_size, header_size, info_flags, _, base, _, suffix = struct.unpack_from("<7I", data, at)
        if info_flags & 1:
            link["target"] = _cstring(data, at + base) + _cstring(data, at + suffix)
            if header_size >= 0x24:
                wide_base, wide_suffix = struct.unpack_from("<2I", data, at + 0x1C)
                link["target"] = _cstring(data, at + wide_base, True) + _cstring(data, at + wide_suffix, True)
        at += info_size
    wide = bool(flags & IS_UNICODE)
    for bit, name in ((HAS_NAME, "description"), (HAS_RELATIVE_PATH, "relative_path"),
                      (HAS_WORKING_DIR, "working_dir"), (HAS_ARGUMENTS, "arguments"),
                      (HAS_ICON_LOCATION, "icon_location")):
        link[name] = None
        if flags & bit:
            count = struct.unpack_from("<H", data, at)[0]
            at += 2
            width = 2 if wide else 1
            raw = data[at:at + count * width]
            # Wine counts the terminating NUL in; Windows does not.
            link[name] = raw.decode("utf-16-le" if wide else "latin-1").rstrip("\0")
            at += count * width
    return link
