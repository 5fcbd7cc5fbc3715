// The page's door to the tool's own C++ (web.cc): starts the module, passes
// strings in and texts out, and reads the numbers it hands over by the
// names it gives them, never by position.
let M = null;
const started = createRimviewModule().then((m) => {
  M = m;
  return m;
});

// Strings go to C through the module's heap, one call at a time.
function withStrings(texts, f) {
  const ptrs = texts.map((t) => {
    const n = M.lengthBytesUTF8(t) + 1;
    const p = M._malloc(n);
    M.stringToUTF8(t, p, n);
    return p;
  });
  try {
    return f(...ptrs);
  } finally {
    ptrs.forEach((p) => M._free(p));
  }
}

// Calls web_NAME with these arguments (strings passed as C strings); the
// number it returns.
function call(name, ...args) {
  const f = M['_web_' + name];
  const strings = args.filter((a) => typeof a === 'string');
  return withStrings(strings, (...ptrs) => {
    let k = 0;
    return f(...args.map((a) => (typeof a === 'string' ? ptrs[k++] : a)));
  });
}
// The same for a function that returns text.
const text = (name, ...args) => M.UTF8ToString(call(name, ...args));
// Text of lines, each ended by "\n", as an array.
const lines = (t) => (t === '' ? [] : t.slice(0, -1).split('\n'));

// Where each name stands in a row of numbers: {slot: 0, x: 1, ...}.
const indexOf = (names) => Object.fromEntries(names.split('\t').map((n, i) => [n, i]));
let shipField = null, frameField = null;
function fields() {
  if (!shipField) {
    shipField = indexOf(text('ship_fields'));
    frameField = indexOf(text('frame_fields'));
  }
  return { ship: shipField, frame: frameField, stride: Object.keys(shipField).length };
}

// The paint and marks of the map, as the SVG has them, light or dark.
const looks = {};
function look(dark) {
  const key = dark ? 'dark' : 'light';
  if (!looks[key]) {
    const l = Object.fromEntries(lines(text('look', dark ? 1 : 0)).map((line) => line.split('\t')));
    l.colours = Object.keys(l).filter((k) => /^colour\d+$/.test(k)).sort((a, b) => a.slice(6) - b.slice(6)).map((k) => l[k]);
    l.num = (name) => Number(l[name]);
    looks[key] = l;
  }
  return looks[key];
}

// Copies of numbers in the module's memory: a later allocation that grows
// the memory would leave a view of its heap empty.
const doubles = (ptr, n) => new Float64Array(M.HEAPF64.buffer, ptr, n).slice();
const ints = (ptr, n) => new Int32Array(M.HEAP32.buffer, ptr, n).slice();

// Hands bytes over to the module: room it allocates, which it then owns.
function bytesIn(bytes) {
  const p = M._web_alloc(bytes.length);
  M.HEAPU8.set(bytes, p);
  return p;
}
const bytesOut = (ptr, n) => M.HEAPU8.slice(ptr, ptr + n);

return { started, call, text, lines, fields, look, doubles, ints, bytesIn, bytesOut, ready: () => M !== null };
