// Keys on the focused map: the arrows move the centre, + and - change the
// radius (with Shift by 100), I and O zoom, Alt with the arrows pans, F
// fits; N and P step through the ships beyond the rim (each one's tooltip
// said aloud), Enter follows the one chosen, Escape lets go. When the keys
// rest, what changed is said once: the rim's new place and the count
// beyond it, and check's verdict only when it changed.
const { state, ship } = part.state;
const { text } = part.module;
const canvas = document.getElementById('map-canvas');
const status = document.getElementById('map-status');

const moving = () => {
  const out = [];
  for (let i = 0; i < state.count; i++) if (ship(i, 'beyond') === 1) out.push(i);
  return out;
};
function stepShip(by) {
  const list = moving();
  if (list.length === 0) {
    status.textContent = 'No ship is beyond the rim.';
    return;
  }
  const at = list.indexOf(state.keyShip);
  state.keyShip = list[at < 0 ? (by > 0 ? 0 : list.length - 1) : (at + by + list.length) % list.length];
  state.pointed = -1;
  status.textContent = text('tooltip', state.keyShip);
  part.pointer.showTip();
  part.draw.draw();
}

// What the keys changed, said once they rest.
let said = null, sayTimer = 0;
const beyondCount = () => moving().length;
function remember() {
  if (said === null) said = { count: beyondCount(), verdict: part.check.verdict() };
}
function sayLater() {
  clearTimeout(sayTimer);
  sayTimer = setTimeout(() => {
    if (!state.rim || said === null) return;
    const count = beyondCount(), verdict = part.check.verdict();
    const change = count === said.count ? 'no change' : `${count > said.count ? '+' : ''}${count - said.count}`;
    let words = `Rim at ${state.rim.x}, ${state.rim.y}, radius ${state.rim.r}: ${count} ${count === 1 ? 'ship' : 'ships'} beyond (${change}).`;
    if (state.fieldError) words = 'The rim is not set: ' + state.fieldError;
    else if (verdict !== said.verdict) words += ' ' + verdict;
    status.textContent = words;
    said = null;
  }, 350);
}

canvas.addEventListener('keydown', (e) => {
  if (!state.rim) return;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (key === 'n' || key === 'p') {
    e.preventDefault();
    return stepShip(key === 'n' ? 1 : -1);
  }
  if (key === 'Enter' && state.keyShip >= 0) {
    e.preventDefault();
    return part.follow.follow(String(ship(state.keyShip, 'slot')));
  }
  if (key === 'Escape') {
    state.keyShip = -1;
    part.pointer.showTip();
    return part.draw.draw();
  }
  const lay = part.layout.current();
  if ((key === 'i' || key === 'o') && lay) {
    e.preventDefault();
    return part.pointer.zoomBy(key === 'i' ? 1.5 : 1 / 1.5, lay.left + lay.plotW / 2, lay.top + lay.plotH / 2);
  }
  if (key === 'f') {
    e.preventDefault();
    return part.view.fit();
  }
  const pans = { ArrowLeft: [60, 0], ArrowRight: [-60, 0], ArrowUp: [0, 60], ArrowDown: [0, -60] };
  if (e.altKey && pans[e.key] && lay) {
    e.preventDefault();
    state.zoom = part.layout.panned(state.zoom, state.frame, ...pans[e.key]);
    return part.draw.draw();
  }
  const step = e.shiftKey ? 100 : 10;
  const { x, y, r } = state.rim;
  const moves = {
    ArrowLeft: [x - step, y, r], ArrowRight: [x + step, y, r], ArrowUp: [x, y + step, r], ArrowDown: [x, y - step, r],
    '+': [x, y, r + step], '=': [x, y, r + step], PageUp: [x, y, r + step],
    '-': [x, y, r - step], '_': [x, y, r - step], PageDown: [x, y, r - step],
  };
  const m = moves[e.key];
  if (!m) return;
  e.preventDefault();
  remember();
  part.view.setRim(...m);
  sayLater();
});
// A key let go is the end of an input: the map takes the view's frame.
canvas.addEventListener('keyup', (e) => {
  if (/^Arrow|^Page|^[-+=_]$/.test(e.key) && !e.altKey) part.view.settle();
});
canvas.addEventListener('blur', () => {
  if (state.keyShip < 0) return;
  state.keyShip = -1;
  part.pointer.showTip();
  part.draw.draw();
});

return { stepShip };
