// The map under the pointer: the tooltip of the mark under it, opened at
// the pointer (the ship's present place or its landing alike); a press on
// the rim's band drags the radius, a press elsewhere let go where it was
// puts the centre there, one that moves pans; the wheel zooms about the
// pointer, and so does a pinch. On a touch screen a swipe over the map
// scrolls the page unless it starts on the rim's band.
const { state } = part.state;
const L = part.layout;
const { text, call } = part.module;
const canvas = document.getElementById('map-canvas');
const tip = document.getElementById('tip');

// How far a point is from the rim, in CSS pixels.
const offRim = (p) => Math.abs(Math.hypot(p.x - state.rim.x, p.y - state.rim.y) - state.rim.r) / p.perPixel;
const BAND = 8, NEAR = 18;  // the rim's band, and the near misses around it that do nothing

// The tooltip of the ship under the pointer at the pointer, or of the one
// stepped to with the keys beside its mark.
function showTip() {
  const i = state.keyShip >= 0 ? state.keyShip : state.pointed;
  const lay = L.current();
  if (i < 0 || i >= state.count || !lay) {
    tip.hidden = true;
    return;
  }
  tip.textContent = text('tooltip', i);
  tip.hidden = false;
  let x, y;
  if (state.keyShip < 0 && state.tipAt) {
    ({ x, y } = state.tipAt);
  } else {
    const p = part.follow.spot(i);
    x = L.px(p.x), y = L.py(p.y);
  }
  // Beside the pointer, on its left where the right has no room.
  const w = tip.offsetWidth;
  tip.style.left = Math.max(0, x + 12 + w <= lay.width ? x + 12 : x - 12 - w) + 'px';
  tip.style.top = y + 14 + 'px';
}
function hideTip() {
  state.pointed = -1;
  state.keyShip = -1;
  state.tipAt = null;
  tip.hidden = true;
}

function cursorFor(p) {
  const d = offRim(p);
  canvas.classList.toggle('on-rim', d <= BAND);
  canvas.classList.toggle('near-rim', d > BAND && d <= NEAR);
}

// Pointers down on the map, by id: two of them pinch.
const down = new Map();
let drag = null, press = null, pan = null, pinch = null, pendingRadius = null;

canvas.addEventListener('pointerdown', (e) => {
  const p = L.gamePoint(e.clientX, e.clientY);
  if (!p || !state.rim) return;
  down.set(e.pointerId, { x: e.clientX, y: e.clientY });
  if (down.size === 2) {
    // A second finger: a pinch, and no click or drag of the first.
    const [a, b] = [...down.values()];
    drag = press = pan = null;
    pinch = { d: Math.hypot(a.x - b.x, a.y - b.y) };
    canvas.setPointerCapture(e.pointerId);
    return;
  }
  if (e.button !== 0) return;
  const d = offRim(p);
  press = null;
  if (d <= BAND) {
    drag = { id: e.pointerId };
    canvas.setPointerCapture(e.pointerId);
    canvas.classList.add('dragging');
  } else if (d > NEAR) {
    press = { x: e.clientX, y: e.clientY, id: e.pointerId };
    if (e.pointerType !== 'touch') canvas.setPointerCapture(e.pointerId);
  }
});

// A drag follows the pointer once a frame, however many moves come in it.
canvas.addEventListener('pointermove', (e) => {
  const p = L.gamePoint(e.clientX, e.clientY);
  if (!p || !state.rim) return;
  if (down.has(e.pointerId)) down.set(e.pointerId, { x: e.clientX, y: e.clientY });
  if (pinch && down.size === 2) {
    const [a, b] = [...down.values()];
    const d = Math.hypot(a.x - b.x, a.y - b.y);
    const box = L.measure();
    if (pinch.d > 0 && d > 0) zoomBy(d / pinch.d, (a.x + b.x) / 2 - box.left, (a.y + b.y) / 2 - box.top);
    pinch.d = d;
    return;
  }
  if (press && !pan && Math.hypot(e.clientX - press.x, e.clientY - press.y) > 4) pan = { x: press.x, y: press.y };
  if (pan) {
    state.zoom = L.panned(state.zoom, state.frame, e.clientX - pan.x, e.clientY - pan.y);
    pan = { x: e.clientX, y: e.clientY };
    hideTip();
    part.draw.drawSoon();
    return;
  }
  if (!drag) {
    cursorFor(p);
    const i = L.inPlot(p.cx, p.cy) ? call('hit', p.x, p.y, 6 * p.perPixel) : -1;
    state.tipAt = { x: p.cx, y: p.cy };
    if (i !== state.pointed) {
      state.pointed = i;
      state.keyShip = -1;
      part.draw.drawSoon();
    }
    showTip();
    return;
  }
  const first = pendingRadius === null;
  pendingRadius = Math.hypot(p.x - state.rim.x, p.y - state.rim.y);
  if (first) {
    requestAnimationFrame(() => {
      const r = pendingRadius;
      pendingRadius = null;
      if (r !== null) part.view.setRim(undefined, undefined, r);
    });
  }
});
canvas.addEventListener('pointerleave', () => {
  if (state.pointed < 0 && !state.tipAt) return;
  state.pointed = -1;
  state.tipAt = null;
  showTip();
  part.draw.drawSoon();
});

function endPress(e, cancelled) {
  down.delete(e.pointerId);
  if (pinch) {
    if (down.size < 2) pinch = null;
    return;
  }
  const wasDrag = drag, wasPress = press, wasPan = pan;
  drag = press = pan = null;
  canvas.classList.remove('dragging');
  if (wasDrag) {
    if (pendingRadius !== null) part.view.setRim(undefined, undefined, pendingRadius);  // where the drag ended, at once
    pendingRadius = null;
    part.view.settle();
    return;
  }
  if (wasPan || !wasPress || cancelled || Math.hypot(e.clientX - wasPress.x, e.clientY - wasPress.y) > 4) return;
  const p = L.gamePoint(e.clientX, e.clientY);
  if (p) {
    part.view.setRim(p.x, p.y, undefined);
    part.view.settle();
  }
}
canvas.addEventListener('pointerup', (e) => endPress(e, false));
canvas.addEventListener('pointercancel', (e) => endPress(e, true));

// Zooms by `by` about the canvas point (cx, cy).
function zoomBy(by, cx, cy) {
  if (!state.frame || !L.current()) return;
  state.zoom = L.zoomed(state.zoom, state.frame, by, cx, cy);
  hideTip();
  part.draw.draw();
}
canvas.addEventListener('wheel', (e) => {
  if (!state.rim) return;
  e.preventDefault();
  const box = L.measure();
  const step = e.deltaMode === 1 ? e.deltaY * 16 : e.deltaY;
  zoomBy(Math.exp(-step * (e.ctrlKey ? 0.01 : 0.0015)), e.clientX - box.left, e.clientY - box.top);
}, { passive: false });

// A touch that starts on the rim's band, or a second finger, is the map's:
// the page does not scroll under it. Any other swipe scrolls the page.
canvas.addEventListener('touchstart', (e) => {
  if (!state.rim) return;
  const t = e.touches[0];
  const p = L.gamePoint(t.clientX, t.clientY);
  if (e.touches.length > 1 || (p && offRim(p) <= BAND)) e.preventDefault();
}, { passive: false });

return { showTip, hideTip, zoomBy, dragging: () => drag !== null };
