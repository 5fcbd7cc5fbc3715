// The view of the game shown: the game taken from a choice of files, the
// rim's fields asked of the module, and the map, table, summary and check
// kept in step with them. A field refused leaves everything of the last
// rim rimview took on show, greyed under a banner that names that rim,
// with the downloads off. A load refused leaves the game shown before
// under a banner that names it. Nothing of a game stays when another
// comes: its tooltip, its follow and its zoom go with it.
const { call, text, lines, bytesIn, doubles, ints } = part.module;
const { state, numbers, setText, show } = part.state;
const { sha256 } = part.sha256;
const { roleOf } = part.names;
const $ = (id) => document.getElementById(id);
const ui = {
  held: $('held'), loadAlert: $('load-alert'), alert: $('alert'), stale: $('stale'), summary: $('summary'),
  after: $('after'), map: $('map'),
};

// Of the last updates: the page's script in ms (the module, the map
// drawn, the table's rows in view), for the benchmark.
const timings = [];

// ------------------------------------------------------------ the game

// A whole choice of files, read: handed to the module as one folder;
// rimview's own reading decides whether they make a game.
async function gameChosen(files) {
  call('stage_begin');
  for (const f of files) call('stage_file', f.name, bytesIn(f.bytes), f.bytes.length);
  const loaded = call('stage_load') === 1;
  if (!loaded) {
    refused(`Not loaded: ${part.files.describe(files)}. They are not a game: ${text('message')}.`);
    part.check.chosen(true);
    part.check.refresh(part.fields.read().texts);
    return part.downloads.refresh();
  }
  part.check.chosen(true);
  const sources = files.map((f) => ({ name: f.name, original: f.original, size: f.size, modified: f.modified,
                                      sha256: sha256(f.bytes), role: roleOf(f.name) }));
  const named = (want) => {
    const found = files.map((f) => f.name).filter((n) => n.toLowerCase() === want);
    return found.includes(want) ? want : found[0] || want;
  };
  state.game = { files: sources, ship: named('ship.hst'), shipxy: named('shipxy.hst'), mark: part.downloads.gameMark(sources) };
  state.failed = null;
  // Nothing of the game before stays on show: until the new game has a
  // view (the rim's fields may hold what rimview refuses), the table and
  // the map are empty.
  state.viewOk = false;
  state.ships = null;
  state.frame = null;
  state.moduleFrame = null;
  state.count = 0;
  state.zoom = null;
  part.pointer.hideTip();
  part.follow.forget();
  ui.map.classList.remove('loaded');
  part.table.clear();
  part.downloads.newGame();
  setText(ui.summary, 'No view of this game yet: the rim is not set.');
  show(ui.loadAlert, '');
  ui.held.className = 'held';
  setText(ui.held, 'Shown: ' + part.files.describe(files) + '.');
  document.body.dataset.game = files.map((f) => f.name).join(' ');
  update({ settle: true });
  // The check at once, not when input rests: its problems decide whether
  // anything wrapped is offered, from the first moment.
  part.check.refresh(part.fields.read().texts);
  part.downloads.refresh();
}

// A choice refused (not a game, two files for one role, no file of a
// game): the page's message, and the game shown before, if any, under a
// banner that names it, its downloads off until a game loads. The check
// says nothing until it has files to look at.
function refused(message) {
  state.failed = message;
  part.check.chosen(false);
  show(ui.loadAlert, message);
  bannerFor(state.game ? 'Still shown: the game of ' + part.files.describe(state.game.files) +
    '; its downloads are off until a game loads.' : 'No game loaded.');
  part.downloads.refresh();
}
// One file of a game taken, the other awaited: the file is what the check
// looks at meanwhile, and the game shown, if any, stays under a banner
// with its downloads off, as the files last chosen are no game yet.
function waiting(words, files) {
  if (!files) return bannerFor(words);  // the page is starting
  call('stage_begin');
  for (const f of files) call('stage_file', f.name, bytesIn(f.bytes), f.bytes.length);
  call('stage_load');
  part.check.chosen(true);
  part.check.refresh(part.fields.read().texts);
  show(ui.loadAlert, '');
  state.failed = words;
  bannerFor(words + (state.game ? ' Until then the game of ' + part.files.describe(state.game.files) +
    ' stays on show, its downloads off.' : ''));
  part.downloads.refresh();
}
function bannerFor(words) {
  ui.held.className = state.game ? 'held banner' : 'held';
  setText(ui.held, words);
}

// ------------------------------------------------------------ the view

// Asks the module for the view of the fields' rim and shows it: the map
// drawn now, the table's rows in view now and the others when input
// rests. A rim that rimview refuses leaves the last view greyed.
// `settle`: the map takes the view's own frame now; otherwise it keeps the
// one it shows until the input ends (Enter, a key or the pointer let go),
// so that the map never moves under the pointer while a number is typed
// or the rim dragged.
function update(how = {}) {
  const t0 = performance.now();
  const { texts, error } = part.fields.read();
  state.fieldError = error || null;
  if (!state.game) {
    part.check.refresh(texts);
    staleness();
    return part.downloads.refresh();
  }
  if (error) {
    show(ui.alert, 'rimview: ' + error);
    staleness();
    return part.downloads.refresh();
  }
  const after = ui.after.checked ? 1 : 0;
  if (call('view', texts.x, texts.y, texts.radius, after) !== 1) {
    // Not for a field that rimview takes; said all the same.
    state.fieldError = text('message');
    show(ui.alert, 'rimview: ' + state.fieldError);
    staleness();
    return part.downloads.refresh();
  }
  show(ui.alert, '');
  state.viewOk = true;
  const rim = ints(call('rim'), 3);
  state.rim = { x: rim[0], y: rim[1], r: rim[2] };
  state.after = after === 1;
  state.count = call('rows');
  state.ships = doubles(call('ships'), state.count * numbers().stride);
  state.moduleFrame = readFrame();
  if (how.settle || !state.frame) state.frame = state.moduleFrame;
  state.legend = lines(text('legend')).map((l) => {
    const [kind, colour, shape, style, height, words] = l.split('\t');
    return { kind, colour: Number(colour), shape: Number(shape), style, height: Number(height), words };
  });
  setText(ui.summary, text('summary'));
  staleness();
  const t1 = performance.now();
  part.draw.draw();
  const t2 = performance.now();
  part.table.now();
  const t3 = performance.now();
  timings.push({ module: t1 - t0, map: t2 - t1, table: t3 - t2 });
  if (timings.length > 1000) timings.shift();
  part.downloads.refresh();
  restLater();
  if (state.pointed >= 0 || state.keyShip >= 0) part.pointer.showTip();
}

// The frame of the view, by the module's names, and its ticks' labels.
function readFrame() {
  const head = part.module.fields().frame;
  const f = doubles(call('frame'), call('frame_size'));
  const nx = f[head.x_ticks], ny = f[head.y_ticks], from = Object.keys(head).length;
  const labels = lines(text('labels'));
  return {
    lo_x: f[head.lo_x], hi_x: f[head.hi_x], lo_y: f[head.lo_y], hi_y: f[head.hi_y], unit: f[head.unit],
    xt: Array.from(f.subarray(from, from + nx)), yt: Array.from(f.subarray(from + nx, from + nx + ny)),
    xl: labels.slice(0, nx), yl: labels.slice(nx),
  };
}

// Whether what is on show belongs to the fields: when a field is refused,
// the view of the last rim rimview took, greyed, under a banner.
function staleness() {
  const stale = state.fieldError !== null && state.viewOk;
  document.body.classList.toggle('stale', stale);
  const rim = state.rim;
  show(ui.stale, stale
    ? `The map, the table and the check on show are of the last rim rimview took (x ${rim.x}, y ${rim.y}, radius ${rim.r}), ` +
      'not of the fields: one of them holds what rimview refuses. The downloads are off until it is mended.'
    : '');
}

// When input rests: the whole table and the check at once (well within
// 200 ms of the last input; the check reads the files whole, too much for
// every frame of a drag). The map's frame waits for the input to end
// (settle).
let tableTimer = 0;
function restLater() {
  document.body.dataset.pending = 'true';
  clearTimeout(tableTimer);
  tableTimer = setTimeout(() => {
    part.table.render();
    part.check.refresh(part.fields.read().texts);
    part.downloads.refresh();
    delete document.body.dataset.pending;
  }, 100);
}
// The end of an input: the map takes the view's own frame (a part zoomed
// into stays where the host put it).
function settle() {
  if (part.pointer.dragging() || !state.moduleFrame || state.frame === state.moduleFrame) return;
  state.frame = state.moduleFrame;
  part.draw.draw();
}
// The whole frame again.
function fit() {
  state.zoom = null;
  if (state.moduleFrame) state.frame = state.moduleFrame;
  part.draw.draw();
}

// The rim set from the map.
function setRim(x, y, r) {
  part.fields.set(x, y, r);
  update();
}

for (const input of Object.values(part.fields.inputs)) {
  input.addEventListener('input', () => update());
  input.addEventListener('change', settle);  // Enter, or the field left
}
ui.after.addEventListener('change', () => update());

return { gameChosen, refused, waiting, update, settle, fit, setRim, timings };
