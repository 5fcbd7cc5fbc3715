// Where things are: the map's plot, its scale and the part of the frame in
// view (zoom and pan), the legend beside or below it; and where the canvas
// and the table's rows are in the window, measured once and kept until
// something may have moved them (a scroll, a new size, a text that
// changed), so that a drag or a held key makes the browser lay the page
// out only in its frames, never in the middle of the page's script.
const canvas = document.getElementById('map-canvas');
const table = document.getElementById('ships');

let geometry = null;
function forget() {
  geometry = null;
}
window.addEventListener('resize', forget);
document.addEventListener('scroll', forget, { capture: true, passive: true });
function measure() {
  if (geometry) return geometry;
  const c = canvas.getBoundingClientRect(), b = table.tBodies[0].getBoundingClientRect();
  const p = table.parentElement.getBoundingClientRect();
  geometry = {
    left: c.left, top: c.top, bottom: c.bottom, bodyTop: b.top, bodyBottom: b.bottom, bodyHeight: b.height,
    paneTop: p.top, paneBottom: p.bottom, view: window.innerHeight,
  };
  return geometry;
}

// The layout of the last drawing.
let layout = null;
const LABEL_PX = 11, LEGEND_PX = 13;
const ZOOM_MAX = 40;

// Where things go on a canvas `width` CSS pixels wide: the plot in the
// frame's proportions, the axes' labels, and the legend (its widest line
// `legendWidth` pixels) to the right, or
// below it, whichever leaves the larger plot. On a wide screen the map is
// no taller than the window, so that it stays in view beside the table;
// on a narrow one (a phone, a page zoomed to 200 %) the plot takes the
// pane's width.
function place(width, frame, legend, zoom, legendWidth) {
  const left = 52, top = 12, bottom = 24, right = 12;
  const legendW = Math.ceil(legendWidth) + 36;  // its widest line, and the gaps about it
  const legendH = legend.reduce((h, l) => h + l.height, 0) + 14;
  const spanX = frame.hi_x - frame.lo_x, spanY = frame.hi_y - frame.lo_y;
  const sticky = window.matchMedia('(min-width: 1100px)').matches;
  // The scale with the legend beside the plot or below it: beside where
  // it leaves the larger plot (with the map kept within the window), or
  // on a narrow pane below.
  const scale = (beside) => {
    const s = Math.max(1e-9, (width - left - right - (beside ? legendW : 0)) / spanX);
    if (!sticky) return s;
    const tallest = Math.max(240, window.innerHeight - 170 - top - bottom - (beside ? 0 : legendH));
    return Math.min(s, tallest / spanY);
  };
  const wide = width - left - right - legendW >= 240 && (sticky ? scale(true) >= scale(false) : width >= 900);
  const s = scale(wide);
  const plotW = spanX * s, plotH = spanY * s;
  const at = wide ? { x: left + plotW + 24, y: top + 14 } : { x: left, y: top + plotH + bottom + 18 };
  const height = Math.ceil(wide ? Math.max(top + plotH + bottom, legendH + top + 8) : at.y + legendH);
  const view = zoom || { k: 1, cx: (frame.lo_x + frame.hi_x) / 2, cy: (frame.lo_y + frame.hi_y) / 2 };
  const shown = s * view.k;
  // Marks as large as the SVG's at its own size, smaller (to 60%) where
  // the plot is drawn smaller, so that many ships do not make a blob.
  const k = Math.max(0.6, Math.min(1, shown * frame.unit));
  layout = { wide, left, top, s: shown, fit: s, k, plotW, plotH, legend: at, width, height, view, frame,
             labelPx: LABEL_PX, legendPx: LEGEND_PX };
  return layout;
}
// Game units to CSS pixels of the canvas and back, in the part in view.
const px = (x) => layout.left + layout.plotW / 2 + (x - layout.view.cx) * layout.s;
const py = (y) => layout.top + layout.plotH / 2 - (y - layout.view.cy) * layout.s;
const gx = (cx) => layout.view.cx + (cx - layout.left - layout.plotW / 2) / layout.s;
const gy = (cy) => layout.view.cy - (cy - layout.top - layout.plotH / 2) / layout.s;

// A point of the window in game coordinates, with a CSS pixel in game units.
function gamePoint(clientX, clientY) {
  if (!layout) return null;
  const box = measure();
  const cx = clientX - box.left, cy = clientY - box.top;
  return { x: gx(cx), y: gy(cy), perPixel: 1 / layout.s, cx, cy };
}
const inPlot = (cx, cy) => cx >= layout.left && cx <= layout.left + layout.plotW && cy >= layout.top && cy <= layout.top + layout.plotH;

// The part in view zoomed by `by` about the canvas point (cx, cy), which
// stays where it is; back to the whole frame at 1 or below.
function zoomed(zoom, frame, by, cx, cy) {
  const view = zoom || { k: 1, cx: (frame.lo_x + frame.hi_x) / 2, cy: (frame.lo_y + frame.hi_y) / 2 };
  const k = Math.max(1, Math.min(ZOOM_MAX, view.k * by));
  if (k === 1) return null;
  const x = gx(cx), y = gy(cy), f = view.k / k;
  return { k, cx: x + (view.cx - x) * f, cy: y + (view.cy - y) * f };
}
// The part in view moved by (dx, dy) CSS pixels.
function panned(zoom, frame, dx, dy) {
  const view = zoom || { k: 1, cx: (frame.lo_x + frame.hi_x) / 2, cy: (frame.lo_y + frame.hi_y) / 2 };
  return { k: view.k, cx: view.cx - dx / layout.s, cy: view.cy + dy / layout.s };
}

// The dark theme, as the system asks for it.
const darkQuery = window.matchMedia('(prefers-color-scheme: dark)');
const dark = () => darkQuery.matches;

return { LEGEND_PX, forget, measure, place, px, py, gx, gy, gamePoint, inPlot, zoomed, panned, dark, darkQuery, current: () => layout };
