// The stamp of a wrap: the rim, the moment, the source files' names, sizes
// and times, and the SHA-256 of every file, source and wrapped. It goes
// into the archive as a text and into its name (the rim and the game's
// short mark), and into the page's list of the files taken, so that a host
// can tell which rim and which game any file came from.
const { sha256 } = part.sha256;
const STAMP_NAME = 'rimwrap-stamp.txt';

const pad = (n) => String(n).padStart(2, '0');
const moment = (d) =>
  `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
const rimWords = (rim) => `x ${rim.x}, y ${rim.y}, radius ${rim.r}`;

// The game's mark: the SHA-256 of its two files' digests, in the order
// ship.hst, shipxy.hst; its first 8 digits name the archive.
function gameMark(sources) {
  const digests = sources.filter((s) => s.role).sort((a, b) => (a.role < b.role ? -1 : 1)).map((s) => s.sha256).join('\n');
  return sha256(new TextEncoder().encode(digests));
}

// sources: [{name, original, size, modified, sha256, role}], files:
// [{name, bytes}] as rimwrap left them, rim: {x, y, r}, when: a Date.
function stampText(rim, sources, files, when, code) {
  const out = [
    'A game wrapped by rimwrap in rimview.html.',
    `rim: ${rimWords(rim)}`,
    `wrapped: ${moment(when)} (local time); rimwrap's exit code ${code}`,
    `game: ${gameMark(sources)}`,
    'source files:',
    ...sources.map((s) => `  ${s.original} ${s.size} bytes, modified ${moment(new Date(s.modified))}, sha256 ${s.sha256}`),
    'wrapped files:',
    ...files.map((f) => `  ${f.name} ${f.bytes.length} bytes, sha256 ${sha256(f.bytes)}`),
  ];
  return out.join('\n') + '\n';
}

// "rimwrap-x2000-y2000-r1000-1a2b3c4d.zip".
const archiveName = (rim, sources) => `rimwrap-x${rim.x}-y${rim.y}-r${rim.r}-${gameMark(sources).slice(0, 8)}.zip`;

return { STAMP_NAME, stampText, archiveName, gameMark, rimWords, moment };
