// What a browser shows of a line of the UTF-8 listing, shared by the
// drivers that compare pages with the listing.

// The screen's text as a browser shows it, worked out from the UTF-8 listing
// on its own: "|" and the two characters after it go, as on the console; a
// backtick code goes (the listing holds one only where it holds the text as
// stored, which is where the page draws it); escape sequences go, a
// cursor-forward leaving its spaces (at most the screen's 80); an ESC that
// starts no whole sequence stays as its glyph.
export function screenText(line) {
  let shown = "";
  for (let i = 0; i < line.length; ) {
    const c = line[i];
    if (c === "|") {
      i += 3;
      continue;
    }
    if (c === "`" && /^[0-9A-F]{2}$/.test(line.slice(i + 1, i + 3))) {
      i += 3;
      continue;
    }
    if (c === "\x1b") {
      const sequence = readEscape(line, i);
      if (sequence) {
        if (sequence.cursorForward !== undefined) shown += " ".repeat(sequence.cursorForward);
        i = sequence.end;
        continue;
      }
      shown += "\u2190";
      i += 1;
      continue;
    }
    shown += c;
    i += 1;
  }
  return shown;
}

function readEscape(line, at) {
  const code = (i) => (i < line.length ? line.charCodeAt(i) : -1);
  const kind = line[at + 1];
  if (kind === undefined) return null;
  if (kind === "[") {
    let i = at + 2;
    while (code(i) >= 0x30 && code(i) <= 0x3f) i++;
    const parameters = line.slice(at + 2, i);
    const intermediates = i;
    while (code(i) >= 0x20 && code(i) <= 0x2f) i++;
    if (!(code(i) >= 0x40 && code(i) <= 0x7e)) return null;
    const sequence = { end: i + 1 };
    if (line[i] === "C" && i === intermediates && /^[0-9]*$/.test(parameters)) {
      sequence.cursorForward = Math.min(Math.max(Number(parameters || "0"), 1), 80);
    }
    return sequence;
  }
  if ("]PX^_".includes(kind)) {
    for (let i = at + 2; i < line.length; i++) {
      if (line[i] === "\x1b" && line[i + 1] === "\\") return { end: i + 2 };
    }
    return null;
  }
  let i = at + 1;
  while (code(i) >= 0x20 && code(i) <= 0x2f) i++;
  return code(i) >= 0x30 && code(i) <= 0x7e ? { end: i + 1 } : null;
}
