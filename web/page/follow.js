// A followed ship: chosen from its row (or from the map with the keys), it
// stands out on the map whatever the rim until it is chosen again or its
// game goes; its mark is brought into view, in the part of the map shown
// and in the window.
const { state, ship } = part.state;
const L = part.layout;
const tbody = document.getElementById('ships').tBodies[0];
const status = document.getElementById('map-status');

function follow(slot) {
  state.followed = state.followed === slot ? null : slot;
  mark();
  if (state.followed !== null) intoView(part.draw.rowOfSlot(state.followed));
  part.draw.draw();
  status.textContent = state.followed === null ? 'No ship followed.' : 'Following slot ' + state.followed + '.';
}

// The row of the followed ship marked, and no other.
function mark() {
  for (const tr of tbody.querySelectorAll('tr.followed')) {
    tr.classList.remove('followed');
    tr.removeAttribute('aria-current');
  }
  if (state.followed === null) return;
  for (const tr of tbody.rows) {
    if (tr.cells[0].textContent === state.followed) {
      tr.classList.add('followed');
      tr.setAttribute('aria-current', 'true');
    }
  }
}

// Where the ship's mark that matters is: where it lands when it moves,
// where it is otherwise.
function spot(i) {
  const moves = ship(i, 'beyond') === 1;
  return { x: ship(i, moves ? 'to_x' : 'x'), y: ship(i, moves ? 'to_y' : 'y') };
}

// The part of the map shown moved so that the mark lies in it, and the
// window scrolled so that the mark is on the screen.
function intoView(i) {
  const lay = L.current();
  if (i < 0 || !lay) return;
  const p = spot(i);
  const margin = 24;
  const cx = L.px(p.x), cy = L.py(p.y);
  if (cx < lay.left + margin || cx > lay.left + lay.plotW - margin || cy < lay.top + margin || cy > lay.top + lay.plotH - margin) {
    if (state.zoom) state.zoom = { ...state.zoom, cx: p.x, cy: p.y };
    part.draw.draw();
  }
  const box = L.measure();
  const y = box.top + L.py(p.y);
  if (y < 8 || y > window.innerHeight - 8) {
    window.scrollBy({ top: y - window.innerHeight / 2, behavior: 'instant' });
    L.forget();
  }
}

// Nothing followed: a new game.
function forget() {
  state.followed = null;
  mark();
}

return { follow, mark, forget, intoView, spot };
