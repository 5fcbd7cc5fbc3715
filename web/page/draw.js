// The map on its canvas, from the module's numbers and the look (the SVG's
// paint, or its dark counterpart): the tint beyond the rim, the grid, the
// ways of the moving ships under every mark, the ships that stay, the
// moving ones where they are and where they land, the ship chosen, the
// axes' labels and the legend. Every mark meets the ground with the look's
// edge (a hollow mark with a ring of it around its coloured outline), so
// that each stands out from the ground and the tint whatever its race's
// colour. Marks that would fuse, on a crowded rim, are drawn smaller.
const { state, numbers } = part.state;
const L = part.layout;
const canvas = document.getElementById('map-canvas');
const mapBox = document.getElementById('map');
const ctx = canvas.getContext('2d');

// A mark's outline at (cx, cy) in CSS pixels, as the SVG draws it.
function markPath(shape, cx, cy, r) {
  if (shape === 0) {
    ctx.moveTo(cx + r, cy);
    ctx.arc(cx, cy, r, 0, 2 * Math.PI);
  } else if (shape === 1) {
    ctx.rect(cx - 0.9 * r, cy - 0.9 * r, 1.8 * r, 1.8 * r);
  } else {
    ctx.moveTo(cx, cy - 1.15 * r);
    ctx.lineTo(cx + 1.1 * r, cy + 0.75 * r);
    ctx.lineTo(cx - 1.1 * r, cy + 0.75 * r);
    ctx.closePath();
  }
}

// The ships' places in CSS pixels, six a ship (where it is, where it goes,
// where its way meets the rim), and the ships of each colour that stay and
// that move: made once a drawing.
let at = new Float64Array(0);
const groups = { staying: [], moving: [] };
function placeShips(colours) {
  const { field: n, stride } = numbers();
  const ships = state.ships, count = state.count;
  if (at.length < count * 6) at = new Float64Array(count * 6);
  for (const kind of ['staying', 'moving']) groups[kind] = Array.from({ length: colours }, () => []);
  for (let i = 0, o = 0; i < count; i++, o += stride) {
    at[i * 6] = L.px(ships[o + n.x]);
    at[i * 6 + 1] = L.py(ships[o + n.y]);
    at[i * 6 + 2] = L.px(ships[o + n.to_x]);
    at[i * 6 + 3] = L.py(ships[o + n.to_y]);
    at[i * 6 + 4] = L.px(ships[o + n.exit_x]);
    at[i * 6 + 5] = L.py(ships[o + n.exit_y]);
    groups[ships[o + n.beyond] === 1 ? 'moving' : 'staying'][ships[o + n.colour]].push(i);
  }
}

// How much smaller marks are drawn where they would fuse: the landing
// marks by their spacing along the rim, the others by the room each has
// in the plot; from 1 down to 0.45.
function crowding(look) {
  const lay = L.current();
  const moving = groups.moving.reduce((s, g) => s + g.length, 0);
  const staying = groups.staying.reduce((s, g) => s + g.length, 0);
  const fit = (room, r) => Math.max(0.45, Math.min(1, room / (2.2 * r)));
  const ring = 2 * Math.PI * state.rim.r * lay.s;
  const target = moving > 0 ? fit(ring / moving, look.num('radius_target') * lay.k) : 1;
  const area = lay.plotW * lay.plotH * lay.view.k * lay.view.k;
  const others = staying + moving > 0 ? fit(Math.sqrt(area / (staying + moving)), look.num('radius_staying') * lay.k) : 1;
  return { target, staying: others, hollow: others };
}

// Marks of one style for a group of ships, at their places `k` (0 where
// they are, 2 where they go), one path per colour.
function marks(look, crowd, style, group, k) {
  const lay = L.current(), { field: n, stride } = numbers();
  const r = look.num('radius_' + style) * lay.k * crowd[style], shapes = state.ships;
  const edge = Math.max(1, look.num('edge_' + style) * lay.k * Math.max(0.7, crowd[style]));
  groups[group].forEach((list, c) => {
    if (list.length === 0) return;
    ctx.beginPath();
    for (const i of list) markPath(shapes[i * stride + n.shape], at[i * 6 + k], at[i * 6 + k + 1], r);
    if (style === 'hollow') {
      // The ring of the edge's colour outside, then the race's outline.
      ctx.lineWidth = edge + 2;
      ctx.strokeStyle = look.ring;
      ctx.stroke();
      ctx.fillStyle = look.hollow;
      ctx.fill();
      ctx.lineWidth = edge;
      ctx.strokeStyle = look.colours[c];
      ctx.stroke();
    } else {
      ctx.fillStyle = look.colours[c];
      ctx.strokeStyle = look.edge;
      ctx.lineWidth = edge;
      ctx.fill();
      ctx.stroke();
    }
  });
}

// The ways of the moving ships from where each is (place 0) to place `k`:
// where it goes, faint, or before the wrap the rim on its side.
function ways(k, alpha) {
  ctx.beginPath();
  for (const list of groups.moving) {
    for (const i of list) {
      ctx.moveTo(at[i * 6], at[i * 6 + 1]);
      ctx.lineTo(at[i * 6 + k], at[i * 6 + k + 1]);
    }
  }
  ctx.globalAlpha = alpha;
  ctx.stroke();
  ctx.globalAlpha = 1;
}

// One ship drawn again above the others, with a wide edge: the one under
// the pointer, chosen with the keys, or followed.
function standOut(look, i, width) {
  if (i < 0 || i >= state.count) return;
  const { field: n, stride } = numbers(), s = state.ships, o = i * stride;
  const beyond = s[o + n.beyond] === 1, lay = L.current();
  ctx.strokeStyle = look.edge;
  ctx.lineWidth = width;
  if (beyond) {
    ctx.beginPath();
    ctx.moveTo(L.px(s[o + n.x]), L.py(s[o + n.y]));
    ctx.lineTo(L.px(s[o + n.to_x]), L.py(s[o + n.to_y]));
    ctx.stroke();
  }
  const style = beyond ? 'target' : 'staying';
  const spots = beyond ? (state.after ? ['to'] : ['', 'to']) : [''];
  for (const spot of spots) {
    ctx.beginPath();
    markPath(s[o + n.shape], L.px(s[o + n[spot ? 'to_x' : 'x']]), L.py(s[o + n[spot ? 'to_y' : 'y']]),
             look.num('radius_' + style) * lay.k + 1);
    ctx.fillStyle = !spot && beyond ? look.hollow : look.colours[s[o + n.colour]];
    ctx.fill();
    ctx.stroke();
  }
}

// The row of a slot in the view, or -1.
function rowOfSlot(slot) {
  const { field: n, stride } = numbers();
  for (let i = 0; i < state.count; i++) if (String(state.ships[i * stride + n.slot]) === slot) return i;
  return -1;
}

// The widest line of the legend, in CSS pixels, kept while its words stay.
let widest = { key: null, width: 0 };
function legendWidth() {
  const key = state.legend.map((l) => l.kind + l.words).join('\n');
  if (widest.key === key) return widest.width;
  let w = 0;
  for (const l of state.legend) {
    ctx.font = `${l.kind === 'bold' ? 'bold ' : ''}${L.LEGEND_PX}px sans-serif`;
    w = Math.max(w, ctx.measureText(l.words).width + (l.kind === 'mark' ? 18 : 0));
  }
  widest = { key, width: w };
  return w;
}

// The whole map, at the device's pixel ratio.
function draw() {
  if (!state.frame || !state.ships) return;
  const look = part.module.look(L.dark());
  mapBox.classList.add('loaded');
  const width = mapBox.clientWidth;
  const lay = L.place(width, state.frame, state.legend, state.zoom, legendWidth());
  const ratio = window.devicePixelRatio || 1;
  const w = Math.round(width * ratio), h = Math.round(lay.height * ratio);
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
    canvas.style.height = lay.height + 'px';
    L.forget();
  }
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.fillStyle = look.background;
  ctx.fillRect(0, 0, width, lay.height);
  const f = state.frame, rim = state.rim;
  const x0 = lay.left, x1 = lay.left + lay.plotW, y0 = lay.top, y1 = lay.top + lay.plotH;
  ctx.save();
  ctx.beginPath();
  ctx.rect(x0, y0, x1 - x0, y1 - y0);
  ctx.clip();
  // The tint beyond the rim, the grid, the rim and its centre.
  ctx.beginPath();
  ctx.rect(x0, y0, x1 - x0, y1 - y0);
  ctx.moveTo(L.px(rim.x + rim.r), L.py(rim.y));
  ctx.arc(L.px(rim.x), L.py(rim.y), rim.r * lay.s, 0, 2 * Math.PI);
  ctx.fillStyle = look.outside;
  ctx.fill('evenodd');
  ctx.beginPath();
  for (const t of f.xt) ctx.moveTo(L.px(t), y0), ctx.lineTo(L.px(t), y1);
  for (const t of f.yt) ctx.moveTo(x0, L.py(t)), ctx.lineTo(x1, L.py(t));
  ctx.strokeStyle = look.grid;
  ctx.lineWidth = 1;
  ctx.stroke();
  ctx.beginPath();
  ctx.arc(L.px(rim.x), L.py(rim.y), rim.r * lay.s, 0, 2 * Math.PI);
  ctx.moveTo(L.px(rim.x) - 7, L.py(rim.y));
  ctx.lineTo(L.px(rim.x) + 7, L.py(rim.y));
  ctx.moveTo(L.px(rim.x), L.py(rim.y) - 7);
  ctx.lineTo(L.px(rim.x), L.py(rim.y) + 7);
  ctx.strokeStyle = look.rim;
  ctx.lineWidth = 1.5;
  ctx.stroke();
  // The ways first, under every mark; then the ships that stay, and the
  // moving ones above them.
  placeShips(look.colours.length);
  const crowd = crowding(look);
  ctx.strokeStyle = look.way;
  ctx.lineWidth = 1;
  ways(2, look.num('way_opacity'));
  if (!state.after) ways(4, look.num('out_opacity'));
  ctx.globalAlpha = look.num('staying_opacity');
  marks(look, crowd, 'staying', 'staying', 0);
  ctx.globalAlpha = 1;
  if (!state.after) marks(look, crowd, 'hollow', 'moving', 0);
  marks(look, crowd, 'target', 'moving', 2);
  standOut(look, state.followed === null ? -1 : rowOfSlot(state.followed), 2.5);
  standOut(look, state.keyShip, 2);
  standOut(look, state.pointed, 2);
  ctx.restore();
  drawText(look, lay);
  lastCrowd = crowd;
}
let lastCrowd = null;

// Labels along an axis, every one, or every second, third... where they
// would run into each other.
function thinned(ticks, labels, place, room) {
  const shown = [];
  if (ticks.length === 0) return shown;
  let every = 1;
  const spacing = ticks.length > 1 ? Math.abs(place(ticks[1]) - place(ticks[0])) : Infinity;
  const widest = Math.max(...labels.map(room));
  while (spacing * every < widest + 8 && every < ticks.length) every++;
  ticks.forEach((t, i) => {
    if (i % every === 0) shown.push([t, labels[i]]);
  });
  return shown;
}

// The axes' labels and the legend, at the sizes of CSS text.
function drawText(look, lay) {
  const f = state.frame;
  ctx.fillStyle = look.label;
  ctx.font = `${lay.labelPx}px sans-serif`;
  ctx.textBaseline = 'alphabetic';
  ctx.textAlign = 'center';
  const below = lay.top + lay.plotH + 15;
  const inX = (t) => L.px(t) >= lay.left - 1 && L.px(t) <= lay.left + lay.plotW + 1;
  const inY = (t) => L.py(t) >= lay.top - 1 && L.py(t) <= lay.top + lay.plotH + 1;
  const xs = f.xt.map((t, i) => [t, f.xl[i]]).filter(([t]) => inX(t));
  const ys = f.yt.map((t, i) => [t, f.yl[i]]).filter(([t]) => inY(t));
  drawn.x = thinned(xs.map((p) => p[0]), xs.map((p) => p[1]), L.px, (s) => ctx.measureText(s).width);
  drawn.y = thinned(ys.map((p) => p[0]), ys.map((p) => p[1]), L.py, () => lay.labelPx);
  for (const [t, label] of drawn.x) ctx.fillText(label, L.px(t), below);
  ctx.textAlign = 'right';
  for (const [t, label] of drawn.y) ctx.fillText(label, lay.left - 5, L.py(t) + 4);
  ctx.textAlign = 'left';
  let y = lay.legend.y;
  const x = lay.legend.x;
  for (const l of state.legend) {
    ctx.fillStyle = look.legend;
    ctx.font = `${l.kind === 'bold' ? 'bold ' : ''}${lay.legendPx}px sans-serif`;
    if (l.kind === 'bold' || l.kind === 'text') ctx.fillText(l.words, x, y);
    if (l.kind === 'mark') {
      ctx.beginPath();
      markPath(l.shape, x + 6, y - 4, look.num('radius_' + l.style));
      if (l.style === 'hollow') {
        ctx.lineWidth = look.num('edge_hollow') + 2;
        ctx.strokeStyle = look.ring;
        ctx.stroke();
      }
      ctx.fillStyle = l.style === 'hollow' ? look.hollow : look.colours[l.colour];
      ctx.strokeStyle = l.style === 'hollow' ? look.colours[l.colour] : look.edge;
      ctx.lineWidth = look.num('edge_' + l.style);
      ctx.fill();
      ctx.stroke();
      ctx.fillStyle = look.legend;
      ctx.fillText(l.words, x + 18, y);
    }
    y += l.height;
  }
}
const drawn = { x: [], y: [] };

let redraw = 0;
const drawSoon = () => {
  if (!redraw) redraw = requestAnimationFrame(() => ((redraw = 0), draw()));
};
new ResizeObserver(() => draw()).observe(mapBox);
L.darkQuery.addEventListener('change', () => draw());

return { draw, drawSoon, rowOfSlot, labels: () => drawn, crowd: () => lastCrowd };
