// A zip archive of a few files, stored as they are (no compression: the
// ship files are small and must come out byte for byte), made in the page
// with nothing fetched: local headers, the data, the central directory and
// its end record, names in UTF-8, each file's CRC-32.
const table = new Uint32Array(256).map((_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = table[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// A moment as MS-DOS keeps it in a zip: local time, to two seconds.
function dosTime(d) {
  return {
    time: (d.getHours() << 11) | (d.getMinutes() << 5) | (d.getSeconds() >> 1),
    date: (Math.max(0, d.getFullYear() - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate(),
  };
}

// entries: [{name, bytes (Uint8Array)}], all of the moment `when`.
function zip(entries, when) {
  const utf8 = new TextEncoder();
  const { time, date } = dosTime(when);
  const chunks = [], central = [];
  let offset = 0;
  const header = (size) => {
    const b = new Uint8Array(size);
    return { b, v: new DataView(b.buffer) };
  };
  for (const e of entries) {
    const name = utf8.encode(e.name), crc = crc32(e.bytes), n = e.bytes.length;
    const local = header(30);
    local.v.setUint32(0, 0x04034b50, true);
    local.v.setUint16(4, 20, true);  // version needed: 2.0
    local.v.setUint16(6, 0x0800, true);  // names in UTF-8
    local.v.setUint16(8, 0, true);  // stored
    local.v.setUint16(10, time, true);
    local.v.setUint16(12, date, true);
    local.v.setUint32(14, crc, true);
    local.v.setUint32(18, n, true);
    local.v.setUint32(22, n, true);
    local.v.setUint16(26, name.length, true);
    const dir = header(46);
    dir.v.setUint32(0, 0x02014b50, true);
    dir.v.setUint16(4, 20, true);
    dir.v.setUint16(6, 20, true);
    dir.v.setUint16(8, 0x0800, true);
    dir.v.setUint16(12, time, true);
    dir.v.setUint16(14, date, true);
    dir.v.setUint32(16, crc, true);
    dir.v.setUint32(20, n, true);
    dir.v.setUint32(24, n, true);
    dir.v.setUint16(28, name.length, true);
    dir.v.setUint32(42, offset, true);
    chunks.push(local.b, name, e.bytes);
    central.push(dir.b, name);
    offset += 30 + name.length + n;
  }
  const size = central.reduce((s, c) => s + c.length, 0);
  const end = header(22);
  end.v.setUint32(0, 0x06054b50, true);
  end.v.setUint16(8, entries.length, true);
  end.v.setUint16(10, entries.length, true);
  end.v.setUint32(12, size, true);
  end.v.setUint32(16, offset, true);
  const all = [...chunks, ...central, end.b];
  const out = new Uint8Array(all.reduce((s, c) => s + c.length, 0));
  let at = 0;
  for (const c of all) out.set(c, at), (at += c.length);
  return out;
}

return { zip, crc32 };
