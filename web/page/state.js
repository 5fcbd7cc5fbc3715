// What the page shows, in one record that the other modules read and set:
// the game shown, the view of it (rim, numbers, frame, legend, table), what
// is chosen in it (followed, pointed at, stepped to with the keys) and the
// part of the map in view.
const state = {
  game: null,         // {files: [{name, original, size, modified, sha256, role}], ship, shipxy, mark}
  failed: null,       // the page's message for a choice refused since the game was loaded, or null
  fieldError: null,   // rimview's message for the first field it refuses, or null
  viewOk: false,      // a view of the game shown exists (for state.rim)
  rim: null,          // {x, y, r} of the view shown
  after: false,       // the view shown is after the wrap
  ships: null,        // Float64Array: the numbers of every ship, by the module's names (field)
  count: 0,
  frame: null,        // the frame drawn: {lo_x, hi_x, lo_y, hi_y, unit, xt, yt, xl, yl}
  moduleFrame: null,  // the view's own frame, which the drawn one takes when input ends
  legend: [],
  zoom: null,         // the part of the frame in view, {k, cx, cy}, or null for all of it
  followed: null,     // the slot followed, as text, or null
  pointed: -1,        // the row under the pointer
  keyShip: -1,        // the row stepped to with the keys
  tipAt: null,        // where the pointer is over the map, {x, y} in CSS pixels, for the tooltip
};

// The numbers of a ship by name: field.x is where x stands in a ship's row.
let field = null, stride = 0;
function numbers() {
  if (!field) ({ ship: field, stride } = part.module.fields());
  return { field, stride };
}
// One number of ship row `i`, by name.
const ship = (i, name) => state.ships[i * stride + field[name]];

// Texts set only when they change: a text set anew, even to the same
// words, makes the browser lay the page out again.
function setText(el, words) {
  if (el.textContent === words) return;
  el.textContent = words;
  part.layout.forget();
}
function show(el, message) {
  setText(el, message);
  if (el.hidden !== (message === '')) el.hidden = message === '', part.layout.forget();
}

return { state, numbers, ship, setText, show };
