// What the page hands over. The main action, the wrapped game: ship.hst,
// shipxy.hst and rimwrap.log of one run of rimwrap with the rim shown, as
// one archive with the stamp inside. Beside it the same files one at a
// time, each stamped in the list of files taken; a file whose partner was
// last taken from another rim or game is refused, so that the page never
// hands over a pair that disagrees. The map and the table stand apart.
// Everything wrapped is off while check finds a problem; everything is off
// while a field is refused, or the files last chosen are not a game.
const { text, call, bytesOut } = part.module;
const { state, setText, show } = part.state;
const { zip } = part.zip;
const { sha256 } = part.sha256;
const { stampText, archiveName, gameMark, rimWords, moment, STAMP_NAME } = part.stamp;
const $ = (id) => document.getElementById(id);
const ui = {
  game: $('get-game'), ship: $('get-ship'), shipxy: $('get-shipxy'), log: $('get-log'), svg: $('get-svg'),
  csv: $('get-csv'), why: $('downloads-state'), pair: $('pair-alert'), taken: $('taken'), alert: $('alert'),
};
const wrappedButtons = [ui.game, ui.ship, ui.shipxy, ui.log];

// Why the downloads are off, in words, or '' when they are on; `wrapped`
// for the files rimwrap makes, which check's problems turn off too.
function whyOff(wrapped) {
  if (!state.game) return 'The downloads need a game: choose its files.';
  if (state.failed) return 'The downloads are off: the files last chosen are not a game (yet), and the game still shown is not the one chosen.';
  if (state.fieldError) return 'The downloads are off while the rim\'s fields hold what rimview refuses: ' + state.fieldError;
  if (!state.viewOk) return 'The downloads are off until the rim is set.';
  const problems = part.check.problems();
  if (wrapped && problems > 0) {
    return `Nothing wrapped is offered: rimview check finds ${problems === 1 ? 'a problem' : problems + ' problems'} ` +
      'in these files (below), and a problem means they are no game to wrap. The map and the table stay.';
  }
  return '';
}
function refresh() {
  const offWrapped = whyOff(true), offView = whyOff(false);
  for (const b of wrappedButtons) if (b.disabled !== (offWrapped !== '')) b.disabled = offWrapped !== '';
  for (const b of [ui.svg, ui.csv]) if (b.disabled !== (offView !== '')) b.disabled = offView !== '';
  if (state.game) {
    setText(ui.ship, 'Wrapped ' + state.game.ship);
    setText(ui.shipxy, 'Wrapped ' + state.game.shipxy);
  }
  setText(ui.why, offWrapped || offView ||
    'The downloads are of the rim shown on the map and in the table; the wrapped game holds ship.hst, shipxy.hst and ' +
    'rimwrap.log of one run, with a stamp of its rim and files.');
}

function offer(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// rimwrap's own run, with the rim shown, on a copy of the game in memory:
// its exit code and the files it leaves, by name.
function wrapped() {
  const code = call('wrap');
  const files = {};
  for (let i = 0; i < call('wrapped_count'); i++)
    files[text('wrapped_name', i)] = bytesOut(call('wrapped_data', i), call('wrapped_size', i));
  return { code, files };
}
const find = (files, name) =>
  Object.keys(files).find((k) => k === name) ?? Object.keys(files).find((k) => k.toLowerCase() === name.toLowerCase());

// The files taken, newest first, each with its stamp; and the single file
// taken last whose partner has not been taken with it yet (`open`): its
// role, rim and game, for the pair's check.
let open = null;
function noteTaken(name, bytes, role) {
  const now = new Date();
  const li = document.createElement('li');
  li.textContent = `${name}: rim ${rimWords(state.rim)}, game ${state.game.mark.slice(0, 8)}, taken ${moment(now)}, ` +
    `sha256 ${sha256(bytes)}`;
  ui.taken.prepend(li);
  while (ui.taken.children.length > 6) ui.taken.lastChild.remove();
  part.layout.forget();
  if (role === 'game') open = null;
  else if (role) open = open && open.role !== role ? null : { role, rim: { ...state.rim }, mark: state.game.mark };
}
const sameRim = (a, b) => a.x === b.x && a.y === b.y && a.r === b.r;

// The wrapped game as one archive.
function takeGame() {
  if (whyOff(true)) return;
  const { code, files } = wrapped();
  if (code !== 0) return show(ui.alert, `rimwrap ended with exit code ${code}: ${new TextDecoder().decode(files['rimwrap.log'] || new Uint8Array())}`);
  const when = new Date();
  const entries = [state.game.ship, state.game.shipxy, 'rimwrap.log'].map((n) => ({ name: find(files, n), bytes: files[find(files, n)] }));
  const stamp = stampText(state.rim, state.game.files, entries, when, code);
  const name = archiveName(state.rim, state.game.files);
  const bytes = zip([...entries, { name: STAMP_NAME, bytes: new TextEncoder().encode(stamp) }], when);
  show(ui.pair, '');
  offer(name, bytes, 'application/zip');
  noteTaken(name, bytes, 'game');
}

// One wrapped file, refused when its partner was last taken from another
// rim or game: the two would disagree on every ship that moves.
function takeOne(which) {
  if (whyOff(true)) return;
  const role = which === 'ship' ? 'ship.hst' : which === 'shipxy' ? 'shipxy.hst' : null;
  if (role && open && open.role !== role && (!sameRim(open.rim, state.rim) || open.mark !== state.game.mark)) {
    const why = open.mark !== state.game.mark ? 'another game' : `another rim (${rimWords(open.rim)})`;
    return show(ui.pair, `Not taken: the ${open.role} taken last came from ${why}, and this ${role} would be for ` +
      `${rimWords(state.rim)} of this game; the two together would disagree on the ships that move. Take the ` +
      `wrapped game, which holds both of one run, or take ${open.role} again with this rim first.`);
  }
  const { code, files } = wrapped();
  const log = files['rimwrap.log'] ? new TextDecoder().decode(files['rimwrap.log']) : '';
  if (code !== 0 && which !== 'log') return show(ui.alert, 'rimwrap ended with exit code ' + code + ': ' + log);
  const name = which === 'ship' ? state.game.ship : which === 'shipxy' ? state.game.shipxy : 'rimwrap.log';
  const key = find(files, name);
  if (key === undefined) return;
  show(ui.pair, '');
  offer(key, files[key], which === 'log' ? 'text/plain' : 'application/octet-stream');
  noteTaken(key, files[key], role);
}

ui.game.addEventListener('click', takeGame);
ui.ship.addEventListener('click', () => takeOne('ship'));
ui.shipxy.addEventListener('click', () => takeOne('shipxy'));
ui.log.addEventListener('click', () => takeOne('log'));
ui.svg.addEventListener('click', () => {
  if (!whyOff(false)) offer(state.after ? 'map-after.svg' : 'map.svg', text('svg'), 'image/svg+xml');
});
ui.csv.addEventListener('click', () => {
  if (!whyOff(false)) offer('ships.csv', text('csv'), 'text/csv');
});

// A new game: nothing taken of it yet.
function newGame() {
  show(ui.pair, '');
}

return { refresh, whyOff, newGame, gameMark };
