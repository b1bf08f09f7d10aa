#!/usr/bin/env python3
"""Writes the controller database's text from the game-controller mappings that SDL 2
builds in (src/joystick/SDL_gamecontrollerdb.h of Debian's libsdl2 source package, zlib
licence).

usage: controllers_from_sdl.py [--source FILE] [--work FOLDER] [OUT]

Without --source the package's .orig tarball is fetched through the project's private
deb-src route (cmake/vantrel_deb_source.cmake) into FOLDER (default build/controller_db
of the project); --source names such a tarball or the header itself. OUT (default
frontend/resources/controllers.txt) gets one line per joystick, "VVVV:PPPP|" and
name=value pairs, and OUT's folder gets controllers_notice.txt, the header's copyright
notice.

Only the DirectInput rows are taken (the program reads joysticks through DirectInput):
their GUIDs hold the USB vendor and product ids (bytes 4-5 and 8-9, little-endian, in
the current layout; the first four bytes in the older one that ends "PIDVID"). Where
several rows name one joystick, the first wins, except that a row laid out by the
buttons' printed labels gives way to the same joystick's row laid out by position, since
the program's names are the positions of an XInput-style pad. Of each row only the
names the program reads are kept, with values it reads: "bN" (N at most 23) and axes
"aN" with an optional sign in front and an optional "~" behind; hats and the rest go.
"""
import glob
import os
import re
import subprocess
import sys
import tarfile

HEADER = "src/joystick/SDL_gamecontrollerdb.h"
SECTION = "#if SDL_JOYSTICK_DINPUT"
NAMES = ("a", "b", "x", "y", "back", "start", "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger")
VALUE = re.compile(r"^(b([0-9]|1[0-9]|2[0-3])|[+-]?a[0-9]{1,2}~?)$")
LABEL_HINT = "hint:SDL_GAMECONTROLLER_USE_BUTTON_LABELS:=1"


def fetch_tarball(work):
    here = os.path.dirname(os.path.abspath(__file__))
    script = os.path.join(here, "..", "..", "cmake", "vantrel_deb_source.cmake")
    subprocess.run(["cmake", "-DPACKAGES=libsdl2", "-DDEPS=" + work, "-P", script], check=True)
    found = sorted(glob.glob(os.path.join(work, "download", "libsdl2_*.orig.tar.*")))
    found = [f for f in found if not f.endswith(".asc")]
    if not found:
        raise SystemExit("controllers_from_sdl: no libsdl2 tarball in %s" % work)
    return found[0]


def read_header(source):
    if tarfile.is_tarfile(source):
        with tarfile.open(source) as tar:
            for member in tar.getmembers():
                if member.name.endswith("/" + HEADER):
                    return tar.extractfile(member).read().decode("utf-8")
        raise SystemExit("controllers_from_sdl: %s has no %s" % (source, HEADER))
    with open(source, encoding="utf-8") as f:
        return f.read()


def notice_of(header):
    """The header's opening comment: SDL's copyright and licence."""
    m = re.match(r"\s*/\*(.*?)\*/", header, re.S)
    if not m:
        raise SystemExit("controllers_from_sdl: the header has no copyright notice")
    return m.group(1).strip("\n")


def section_rows(header):
    """The string literals of the DirectInput section, in order."""
    rows, inside = [], False
    for line in header.splitlines():
        stripped = line.strip()
        if stripped.startswith("#"):
            inside = stripped == SECTION
            continue
        m = re.match(r'^"(.*)",$', stripped)
        if inside and m:
            rows.append(m.group(1))
    if not rows:
        raise SystemExit("controllers_from_sdl: the header has no DirectInput rows")
    return rows


def vendor_product(guid):
    if not re.match(r"^[0-9a-fA-F]{32}$", guid):
        return None
    b = bytes.fromhex(guid)
    if guid.lower().endswith("504944564944"):  # the older layout, "PIDVID"
        return b[0] | b[1] << 8, b[2] | b[3] << 8
    if b[2:4] == b"\0\0" and b[6:8] == b"\0\0" and b[10:16] == bytes(6):
        return b[4] | b[5] << 8, b[8] | b[9] << 8
    return None


def pairs_of(fields):
    out = []
    for field in fields:
        name, _, value = field.partition(":")
        if name in NAMES and VALUE.match(value):
            out.append(name + "=" + value)
    return out


def make_table(header):
    chosen = {}  # (vendor, product) -> (label layout, pairs)
    for row in section_rows(header):
        fields = row.split(",")
        ids = vendor_product(fields[0])
        pairs = pairs_of(fields[2:])
        if ids is None or not pairs:
            continue
        labels = LABEL_HINT in fields
        if ids not in chosen or (chosen[ids][0] and not labels):
            chosen[ids] = (labels, pairs)
    lines = ["%04X:%04X|%s" % (v, p, ",".join(chosen[(v, p)][1])) for v, p in sorted(chosen)]
    return ("\n".join(lines) + "\n").encode("ascii")


def write_atomic(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(os.path.join(here, "..", ".."))
    args = argv[1:]
    source = work = None
    while args and args[0].startswith("--"):
        if args[0] == "--source" and len(args) > 1:
            source = args[1]
        elif args[0] == "--work" and len(args) > 1:
            work = args[1]
        else:
            raise SystemExit(__doc__)
        args = args[2:]
    if len(args) > 1:
        raise SystemExit(__doc__)
    out = args[0] if args else os.path.join(root, "frontend", "resources", "controllers.txt")
    if source is None:
        source = fetch_tarball(os.path.abspath(work or os.path.join(root, "build", "controller_db")))
    header = read_header(source)
    table = make_table(header)
    notice = ("The controller database (controllers.txt) is made from the game-controller\n"
              "mappings of SDL 2 (" + HEADER + ", Debian's libsdl2 source\n"
              "package) by tools/resource_pack/controllers_from_sdl.py: only the DirectInput\n"
              "rows, the fields the program reads and one row per joystick are kept.\n\n"
              + notice_of(header) + "\n")
    write_atomic(out, table)
    write_atomic(os.path.join(os.path.dirname(os.path.abspath(out)), "controllers_notice.txt"),
                 notice.encode("utf-8"))
    print("controllers_from_sdl: %d joysticks written to %s" % (table.count(b"\n"), out))


if __name__ == "__main__":
    main(sys.argv)
