#!/usr/bin/env python3
"""The board and the checks of forms_agree.sh.

  forms_agree.py board DIR   writes board.txt, HEADER.TXT and FOOTER.TXT into DIR
  forms_agree.py check DIR   checks every run under DIR/runs (one directory a
                             switch set, holding cp437, utf8, html and json)

The checks stand on their own: the code page 437 listing is transcoded to
UTF-8 here, the page's text is drawn here, and the JSON document is laid
out as listing lines here. The first difference ends the check with its
switch set, form and line.
"""
import html
import json
import multiprocessing
import os
import random
import re
import sys

# --- The board -------------------------------------------------------------

WORDS = ["shareware", "utility", "door", "BBS", "ANSI", "VGA", "modem", "editor", "fast", "new",
         "<tag>", "a&b", '"quoted"', "it's", "back\\slash", "tab\there"]
# Codes as boards hold them: valid pipe and backtick codes, pipes that are no
# code, ANSI colours, cursor-forward, other sequences and a lone ESC.
CODES = ["|09", "|15", "|00", "|23", "|16", "|ab", "|1|234", "`0F", "`zz", "`07",
         "\x1b[1;31m", "\x1b[0m", "\x1b[m", "\x1b[3C", "\x1b[C", "\x1b[2J", "\x1b[K",
         "\x1bz", "\x1b(B", "\x1b\x1b[5m", "\x1b[?25h", "\x1b[44;37m"]
# Single bytes of every kind: control bytes (CR and LF among them, though
# never as a pair: see text()), DEL, byte 0 and high bytes.
BYTES = ["\x01", "\x02", "\x07", "\x08", "\x0a", "\x0c", "\x0d", "\x1a", "\x1f", "\x7f", "\x00",
         "\x80", "\xb0", "\xc4", "\xdb", "\xe1", "\xf9", "\xfe", "\xff"]


def text(rng, limit):
    """A stored text of at most `limit` bytes with the mix above."""
    out = ""
    while True:
        r = rng.random()
        piece = rng.choice(CODES) if r < 0.25 else rng.choice(BYTES) if r < 0.35 else rng.choice(WORDS)
        if len(out) + len(piece) + 1 > limit or rng.random() < 0.12:
            break
        out += ("" if not out or r < 0.35 else " ") + piece
    if rng.random() < 0.03:
        out += "\x1b"  # a lone ESC at the very end
    out = out[:limit]
    # A CR directly before an LF would end the listing's line inside a text.
    return out.replace("\r\n", "\r.")


def quoted(s):
    parts = []
    for ch in s:
        o = ord(ch)
        if ch in '"\\' or o < 0x20 or o >= 0x7f:
            parts.append("\\x%02X" % o)
        else:
            parts.append(ch)
    return '"' + "".join(parts) + '"'


def file_line(rng, index, chains):
    name = "F%07d.%s" % (index, rng.choice(["ZIP", "ARJ", "TXT", "EXE"]))
    if rng.random() < 0.01:
        name = "|09" + name[:9]
    r = rng.random()
    size = (rng.randrange(0, 1000) if r < 0.3 else rng.randrange(1000, 5_000_000) if r < 0.97
            else rng.choice([1_500_000_000, 2_147_483_647, -1, -123456, -2147483648]))
    date = rng.randrange(-86400 * 400, 1_800_000_000)
    age = rng.randrange(0, 40 * 365)
    parts = ["file %s size=%d date=%d upload=today-%dd-%ds downloads=%d uploader=%s desc=%s"
             % (name, size, date, age, rng.randrange(0, 86400), rng.choice([0, 1, 2, 65535, rng.randrange(0, 5000)]),
                quoted(text(rng, 30)), quoted(text(rng, 45)))]
    if rng.random() < 0.03:
        parts[0] += " offline"
    if rng.random() < chains:
        lines = [quoted(text(rng, 45)) for _ in range(rng.choice([1, 3, 5, 6, 10, 12]))]
        for k in range(0, len(lines), 5):
            parts.append("ext " + " ".join(lines[k:k + 5]))
    return parts


def write_board(out_dir):
    rng = random.Random(437)
    lines = []
    orders = ["forward", "reverse", "shuffle", "heads-first"]
    index = 0
    lines.append("area name=%s base=BIG dir=AREAS\\BIG\\ ext-order=shuffle" % quoted("|12Big `0Farea \x1b[1mBOLD"))
    for _ in range(3000):
        index += 1
        lines += file_line(rng, index, 0.4)
    for a in range(300):
        kind = a % 10
        extra = ""
        if kind == 3:
            extra = " fb=missing"
        elif kind == 5:
            extra = " fb=empty"
        elif kind == 7:
            extra = " fbe=missing"
        name = text(rng, 40) if a % 4 == 0 else "Area %d |1%d" % (a, a % 10)
        lines.append("area name=%s base=S%04d dir=AREAS\\S%04d\\ ext-order=%s%s"
                     % (quoted(name), a, a, orders[a % 4], extra))
        # Every 30th has 40 or 100 files with a chain each: a small .FB whose
        # .FBE is many times its size, under 32 KiB with 40 files (copied
        # into the area's piece) and over it with 100 (kept open until the
        # piece is taken).
        long_chains = a % 30 == 9
        files = (100 if a % 60 == 39 else 40) if long_chains else rng.randrange(0, 6)
        for _ in range(files):
            index += 1
            lines += file_line(rng, index, 1.0 if long_chains else 0.5)
    with open(os.path.join(out_dir, "board.txt"), "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(out_dir, "HEADER.TXT"), "wb") as f:
        f.write(b"\x1b[2J|09Welcome \x1b[1;33mto the \xb0\xb1\xb2 board|07\r\n\r\n`0Fkept \x1b[4Cforward\tTAB\r\n")
    with open(os.path.join(out_dir, "FOOTER.TXT"), "wb") as f:
        f.write(b"|12The end \x01\x02 <&>\r\n")


# --- Code page 437 to UTF-8 ------------------------------------------------

# The glyphs of bytes 1 to 31 and 127 as the PC screen shows them; byte 0
# is a space, TAB stays a TAB and (in the UTF-8 listing) ESC an ESC.
LOW = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
GLYPHS = [LOW[b] if b < 32 else chr(b) for b in range(128)]
GLYPHS[0x7f] = "⌂"
GLYPHS[0x09] = "\t"
GLYPHS[0x1b] = "\x1b"
GLYPHS += [bytes([b]).decode("cp437") for b in range(128, 256)]


TRANSCODE = {b: GLYPHS[b] for b in range(256)}


def transcode(listing):
    """The UTF-8 listing's text: CR LF line ends kept, every other byte its glyph."""
    return "\r\n".join(line.decode("latin-1").translate(TRANSCODE) for line in listing.split(b"\r\n"))


# --- The page's drawing of codes ---------------------------------------------

# An ANSI sequence: ESC [ with parameters, intermediates and a final byte,
# or ESC with intermediates and a final byte.
ANSI = r"\x1b(?:\[([0-?]*)([ -/]*)([@-~])|[ -/]*[0-~])"
DRAW_ANSI = re.compile(ANSI + r"|\x1b")
DRAW_BOTH = re.compile(r"\|.{0,2}|`[0-9A-F]{2}|" + ANSI + r"|\x1b", re.DOTALL)


def drawn_code(m):
    code = m.group(0)
    if code == "\x1b":
        return "←"  # an ESC that starts no sequence
    if m.group(3) == "C" and not m.group(2):
        return " " * max(1, int(m.group(1) or "1"))  # cursor-forward
    return ""


def draw(s, pipes):
    """A text as the page draws it: ANSI sequences left out (cursor-forward as
    spaces), an ESC that starts none as its arrow, and with `pipes` every |
    with the two characters after it, and every backtick code, left out."""
    if "\x1b" not in s and not (pipes and ("|" in s or "`" in s)):
        return s
    return (DRAW_BOTH if pipes else DRAW_ANSI).sub(drawn_code, s)


def page_text(page):
    """The listing part of the page: the text inside its <pre>, tags left out
    and the page's entities read back."""
    start = page.index("<pre>\n") + len("<pre>\n")
    end = page.index("</pre>", start)
    body = re.sub(r"<[^>]*>", "", page[start:end])
    stray = re.search(r"&(?!(?:lt|gt|amp|quot|#39);)", body)
    if stray:
        raise ValueError("an & that is no entity of the page: %r" % body[stray.start():stray.start() + 12])
    return html.unescape(body)


# --- The JSON document laid out as the listing -------------------------------

RULE = "─" * 79


def group(n):
    return "{:,}".format(n)


def short_date(iso):
    y, m, d = iso.split("-")
    return "%s/%s/%s" % (m, d, y[2:])


# The listing's own removal of codes from host text: "|" with a digit 0-3
# and a digit, and a backtick with two upper-case hexadecimal digits, in one
# pass from the left.
STRIP = re.compile(r"\|[0-3][0-9]|`[0-9A-F]{2}")


def strip_codes(s):
    return STRIP.sub("", s)


def layout(doc, switches, drawn, empty_areas):
    """The listing's lines from the JSON document. With `drawn` every text is
    as the page draws it; without, as the listing holds it. The document does
    not tell an area without records from one without new files, so the
    board's empty areas are named in `empty_areas`."""
    raw = "K" in switches
    stored = (lambda s: draw(s, True)) if drawn else (lambda s: s)
    desc = (lambda s: draw(s, raw)) if drawn else (lambda s: s)
    area_name = (lambda s: draw(s, False)) if drawn else (lambda s: s)
    totals = "A" not in switches
    new_only = "N" in switches
    shown = (lambda t: t["raw"]) if raw else (lambda t: strip_codes(t["raw"]))
    lines = [stored(line["raw"]) for line in doc.get("header", [])]
    if "header" in doc:
        lines.append("")
    for area in doc["areas"]:
        if "error" in area:
            continue
        lines.append("┌" + "─" * 77 + "┐")
        lines.append("│ " + area_name(strip_codes(area["name"]["raw"]).ljust(76)) + "│")
        lines.append("└" + "─" * 77 + "┘")
        lines.append("")
        files = area["files"]
        empty = area["base"] in empty_areas
        if empty:
            lines.append("No files found in this area.")
        elif not new_only or files:
            # With /N the column header comes with the first new file.
            lines.append("Filename.Ext      Bytes Date      Description")
            lines.append("─" * 12 + " " + "─" * 10 + " " + "─" * 8 + "  " + "─" * 45)
        for f in files:
            size = "Offline" if f["offline"] else group(f["size"])
            lines.append("%s %s %s  %s" % (f["name"], size.rjust(10), short_date(f["date"]),
                                        desc(shown(f["description"]))))
            for ext in f.get("extended", []):
                lines.append(" " * 34 + desc(shown(ext)))
            if "uploader" in f:
                lines.append(" " * 35 + "∙ Uploaded by %s on %s." % (stored(f["uploader"]["raw"]),
                                                                      short_date(f["uploaded"])))
            if "downloads" in f:
                n = f["downloads"]
                lines.append(" " * 35 + "∙ Downloaded %d %s." % (n, "time" if n == 1 else "times"))
        counted = area.get("totals")
        # Offline files are listed but not counted.
        online = sum(1 for f in files if not f["offline"])
        if new_only and online == 0 and not empty:
            lines.append("No new files found in this area.")
        lines.append("")
        if counted is not None and not empty and (not new_only or online > 0):
            lines.append("Total Online Files: %s %s / %s bytes"
                         % (counted["files"], "files" if counted["files"] > 1 else "file", group(counted["bytes"])))
            lines.append("")
    if totals:
        lines.append(RULE)
        t = doc["totals"]
        lines.append("Total Online Files: %d files / %s bytes" % (t["files"], group(t["bytes"])))
    if "top" in doc:
        if totals:
            lines.append("")
        lines.append(RULE)
        lines.append("Top %d Downloaded Files:" % len(doc["top"]))
        lines.append("Rank  Filename.Ext  Area                                      Downloads")
        lines.append("────  ────────────  ────────────────────────────────────────  ─────────")
        for row in doc["top"]:
            area = strip_codes(strip_codes(row["area"]["raw"]))
            lines.append("%4d  %12s  %s  %9d" % (row["rank"], row["name"], area_name(area.ljust(40)), row["downloads"]))
    lines += [stored(line["raw"]) for line in doc.get("footer", [])]
    lines.append("")
    lines.append(RULE)
    lines.append("-- Created by " + doc["generator"] + " / Rebuilt in 2026 for Linux and Windows")
    return lines


# --- The checks --------------------------------------------------------------

class Mismatch(Exception):
    pass


def compare(what, got, want):
    if got == want:
        return
    g, w = got.split("\n"), want.split("\n")
    for n, (a, b) in enumerate(zip(g, w), 1):
        if a != b:
            raise Mismatch("%s: line %d differs\n   got: %r\n  want: %r" % (what, n, a, b))
    raise Mismatch("%s: %d lines, expected %d (first extra: %r)"
                   % (what, len(g), len(w), (g[len(w)] if len(g) > len(w) else w[len(g)])))


def check_set(run_dir, switches, empty_areas):
    with open(os.path.join(run_dir, "cp437"), "rb") as f:
        listing = f.read()
    if not listing.endswith(b"\r\n"):
        raise Mismatch("the code page 437 listing does not end in CR LF")
    want = transcode(listing)
    with open(os.path.join(run_dir, "utf8"), "rb") as f:
        compare("--utf8 against the transcoded listing", f.read().decode("utf-8"), want)
    text_lines = want[:-2].split("\r\n")
    with open(os.path.join(run_dir, "json"), encoding="utf-8") as f:
        doc = json.load(f)
    compare("--json laid out as a listing", "\n".join(layout(doc, switches, False, empty_areas)), "\n".join(text_lines))
    with open(os.path.join(run_dir, "html"), encoding="utf-8") as f:
        page = f.read()
    drawn = "\n".join(layout(doc, switches, True, empty_areas)) + "\n"
    compare("--html page's text against the listing as the page draws it", page_text(page), drawn)


def check_all(work):
    board_dir = os.path.join(work, "board")
    # The areas whose .FB holds no record: written empty, or without files.
    empty, base, files = set(), None, 0
    with open(os.path.join(board_dir, "board.txt"), encoding="ascii") as f:
        for line in list(f) + ["area base=END"]:
            if line.startswith("area "):
                if base is not None and files <= 0:
                    empty.add(base)
                base = re.search(r"base=(\S+)", line).group(1)
                files = -1 if "fb=empty" in line else 0
            elif line.startswith("file ") and files >= 0:
                files += 1
    runs = os.path.join(work, "runs")
    sets = sorted(os.listdir(runs))
    # The sets are checked side by side; the first one in order that fails
    # is reported.
    jobs = [(os.path.join(runs, name), "" if name == "none" else name, empty) for name in sets]
    with multiprocessing.Pool(min(8, os.cpu_count() or 1)) as pool:
        for (_, switches, _), problem in zip(jobs, pool.imap(check_one, jobs)):
            if problem:
                print("FAIL forms agree: switches /%s: %s" % ("/".join(switches) or "(none)", problem))
                pool.terminate()
                return 1
    print("forms agree: %d switch sets, every form matches the code page 437 listing" % len(sets))
    return 0


def check_one(job):
    try:
        check_set(*job)
    except (Mismatch, ValueError, KeyError, json.JSONDecodeError) as e:
        return str(e)
    return None


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("board", "check"):
        sys.exit(__doc__)
    if sys.argv[1] == "board":
        write_board(sys.argv[2])
    else:
        sys.exit(check_all(sys.argv[2]))
