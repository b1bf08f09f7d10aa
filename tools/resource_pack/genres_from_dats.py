#!/usr/bin/env python3
"""Writes the genre database's text from published genre lists.

usage: genres_from_dats.py [FOLDER] [OUT]

FOLDER holds five clrmamepro genre lists (default /work/shared/data/genres), one game a
block of a "comment" (the catalogue name: a title, then its tags in brackets) and a
"genre". OUT (default frontend/resources/genres.txt beside this tool) gets the genre names
on the first line, then one "key<TAB>index" line per title key: the key the program makes
of a file named after the title, the genre's index in the program's order. Where the
entries of one key disagree, the genre most of them give wins; a tie goes to the genre
met first, reading the lists in the order below. Rows are in ascending byte order, as the
program's binary search needs.
"""
import collections
import os
import sys

# The program's genres, in the order of their indexes.
GENRES = [
    "Platform", "Compilation", "Board", "Music / Dancing", "Action", "Sports", "Simulation",
    "Adventure", "Strategy", "Shoot'em Up", "Shooter", "Beat'em Up", "Educational", "Various",
    "Racing", "Fighting", "Role-playing (RPG)", "Hunting and Fishing", "Puzzle", "Gambling",
    "Pinball", "Casual Game", "Lightgun Shooter", "Quiz", "Sports with Animals",
]

LISTS = [
    "Sega - Mega Drive - Genesis.dat",
    "Sega - Master System - Mark III.dat",
    "Sega - Game Gear.dat",
    "Sega - SG-1000.dat",
    "Sega - 32X.dat",
]


def title_key(title):
    """The key of a title, as the program makes it of a file name (a title has no
    extension to cut): at most 127 bytes; cut at the first blank before '(' or '['
    from the second character on (a name that starts with a tag has no key); trailing
    blanks off, A-Z lowered; a trailing ", the" or a leading "the " off; then only a-z
    and 0-9, at most 127 of them."""
    s = title.encode("utf-8")[:127]
    if s[:1] in (b"(", b"[") or (s[:1] == b" " and s[1:2] in (b"(", b"[")):
        return b""
    for i in range(1, len(s) - 1):
        if s[i:i + 1] == b" " and s[i + 1:i + 2] in (b"(", b"["):
            s = s[:i]
            break
    s = s.rstrip(b" ")
    s = bytes(c + 32 if 65 <= c <= 90 else c for c in s)
    if len(s) >= 5 and s.endswith(b", the"):
        s = s[:-5]
    elif s.startswith(b"the "):
        s = s[4:]
    return bytes(c for c in s if 97 <= c <= 122 or 48 <= c <= 57)[:127]


def quoted(line, field):
    """The text between the quotes of a line `field "text"`, else None."""
    line = line.strip()
    if not line.startswith(field + ' "') or not line.endswith('"'):
        return None
    return line[len(field) + 2:-1]


def read_entries(path):
    """(comment, genre) of every game block of one list."""
    entries = []
    comment = genre = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("game ("):
                comment = genre = None
            elif line.startswith(")"):
                if comment is not None and genre is not None:
                    entries.append((comment, genre))
                comment = genre = None
            else:
                comment = quoted(line, "comment") if comment is None else comment
                genre = quoted(line, "genre") if genre is None else genre
    return entries


def make_table(folder):
    counts = collections.OrderedDict()  # key -> Counter of genre indexes
    first_seen = {}  # (key, index) -> order of its first entry
    order = 0
    for name in LISTS:
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            raise SystemExit("genres_from_dats: %s is missing" % path)
        for comment, genre in read_entries(path):
            if genre not in GENRES:
                raise SystemExit("genres_from_dats: %s: unknown genre %r" % (name, genre))
            key = title_key(comment)
            if not key:
                continue
            index = GENRES.index(genre)
            counts.setdefault(key, collections.Counter())[index] += 1
            first_seen.setdefault((key, index), order)
            order += 1
    lines = ["|".join(GENRES).encode("utf-8")]
    for key in sorted(counts):
        c = counts[key]
        index = min(c, key=lambda i: (-c[i], first_seen[(key, i)]))
        lines.append(key + b"\t" + str(index).encode("ascii"))
    return b"\n".join(lines) + b"\n"


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    folder = argv[1] if len(argv) > 1 else "/work/shared/data/genres"
    out = argv[2] if len(argv) > 2 else os.path.join(here, "..", "..", "frontend", "resources", "genres.txt")
    table = make_table(folder)
    tmp = out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(table)
    os.replace(tmp, out)
    print("genres_from_dats: %d rows written to %s" % (table.count(b"\n") - 1, out))


if __name__ == "__main__":
    main(sys.argv)
