// How fast the page follows a drag of the rim: games of 500 occupied slots
// with 70, 200 and 500 ships beyond the rim, the rim dragged by the mouse
// (real input events, through the browser) over 150 moves, each move's
// time from its input event to the frame painted with it. Beside it, in the
// same run, the same for a bare canvas page without the module that draws
// the same 500 lines and marks at every move: what any page needs here for
// such a picture. The goal: the page's median and 95th percentile at most
// 1.5 times the bare page's, with 500 ships moving. Also the page's own
// script for an update (the module included; goal at most 3 ms with 500
// moving), and the time from the last move to the whole table brought up
// to date (at most 200 ms).
//
// Prints the figures; it is no test and fails only when the page does not
// work.
//
//   RIMVIEW_PAGE=build-wasm/rimview.html RIMVIEW=build/rimview RIMWRAP=build/rimwrap \
//     node tests/browser/bench.cjs [MOVES]
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { tempDir, openPage, loadFiles, setRim } = require('./support.cjs');

// 500 occupied slots about (2000, 2000): `moving` of them between 1100 and
// 3000 from the centre, the others within 900, so that a rim of radius 1000
// to 1090 there moves exactly `moving` ships.
function farGame(dir, moving) {
  const ship = Buffer.alloc(2 + 500 * 107);
  const xy = Buffer.alloc(500 * 8);
  ship.writeInt16LE(500, 0);
  let seed = 12345;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  for (let i = 0; i < 500; i++) {
    const a = next() * 2 * Math.PI, d = i < moving ? 1100 + next() * 1900 : next() * 900;
    const x = Math.round(2000 + d * Math.cos(a)), y = Math.round(2000 + d * Math.sin(a));
    const race = 1 + (i % 11);
    const at = 2 + i * 107;
    ship.writeInt16LE(i + 1, at);
    ship.writeInt16LE(race, at + 2);
    ship.writeInt16LE(x, at + 13);
    ship.writeInt16LE(y, at + 15);
    ship.write(`Far ${i + 1}`.padEnd(20), at + 45, 'latin1');
    xy.writeInt16LE(x, i * 8);
    xy.writeInt16LE(y, i * 8 + 2);
    xy.writeInt16LE(race, i * 8 + 4);
  }
  fs.writeFileSync(path.join(dir, 'ship.hst'), ship);
  fs.writeFileSync(path.join(dir, 'shipxy.hst'), xy);
}

// Records, for every pointer move on `selector`, the time from its input
// event (its timeStamp) to the end of the frame that follows it: a message
// posted in that frame's callback is delivered once its paint is done.
// Installed before the page's own listeners run, so its frame callback
// comes first and the page's drawing lies inside the time.
// Also the time of the last move and of the last time the page's table was
// brought up to date whole (its data-pending mark taken off).
const recorder = (selector) => `(() => {
  window.benchTimes = [];
  window.benchPending = 0;
  new MutationObserver(() => {
    if (document.body.dataset.pending === undefined) window.benchWhole = performance.now();
  }).observe(document.body, { attributes: true, attributeFilter: ['data-pending'] });
  document.querySelector(${JSON.stringify(selector)}).addEventListener('pointermove', (e) => {
    const t0 = e.timeStamp;
    window.benchLast = t0;
    window.benchPending++;
    requestAnimationFrame(() => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => {
        window.benchTimes.push(performance.now() - t0);
        window.benchPending--;
      };
      ch.port2.postMessage(0);
    });
  }, { capture: true });
})();`;

// The span of a drag from a point of the page (toPage's answer): 85 map
// units in pixels, at least 2.
const dragSpan = (at) => Math.max(2, Math.floor(85 / at.perPixel));

// Drags with the mouse from (x, y) to the right and back, `moves` moves of a
// few pixels within `span` pixels, each one awaited until its frame is
// painted, at some point of a frame as a hand's moves come. Each page is
// first dragged 30 moves uncounted, so that neither is timed cold.
async function drag(page, x, y, moves, span) {
  await page.evaluate(() => (window.benchTimes = []));
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 0; i < moves; i++) {
    const off = 1 + ((i * 7) % span);
    await page.mouse.move(x + off, y);
    await page.waitForFunction(() => window.benchPending === 0, null, { polling: 'raf' });
    await page.waitForTimeout(i % 7);
  }
  await page.mouse.up();
  return page.evaluate(() => window.benchTimes.slice());
}

// A page with a canvas of the same size that draws, at every pointer move,
// 500 ships as the map draws those beyond the rim: two lines and two marks
// each, their ends following the pointer's distance from the centre.
function barePage(width, height) {
  return `<!DOCTYPE html><style>body { margin: 0 } canvas { display: block; width: ${width}px; height: ${height}px }</style>
<canvas id="bare"></canvas><script>
const canvas = document.getElementById('bare'), ratio = devicePixelRatio || 1;
canvas.width = Math.round(${width} * ratio); canvas.height = Math.round(${height} * ratio);
const ctx = canvas.getContext('2d');
let seed = 12345;
const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
const ships = Array.from({ length: 500 }, () => {
  const a = next() * 2 * Math.PI, d = 1100 + next() * 1900;
  return { a, x: 2000 + d * Math.cos(a), y: 2000 + d * Math.sin(a), c: ['#E69F00', '#56B4E9', '#009E73', '#0072B2'][Math.floor(next() * 4)] };
});
const s = Math.min(${width} - 320, ${height} - 40) / 4200, px = (x) => 52 + x * s, py = (y) => 12 + (4200 - y) * s;
function draw(r) {
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.fillStyle = '#fff'; ctx.fillRect(0, 0, ${width}, ${height});
  ctx.beginPath(); ctx.arc(px(2000), py(2000), r * s, 0, 2 * Math.PI); ctx.strokeStyle = '#333'; ctx.lineWidth = 1.5; ctx.stroke();
  ctx.lineWidth = 1; ctx.strokeStyle = '#444';
  for (const [alpha, far] of [[0.12, -1], [0.5, 1]]) {
    ctx.beginPath();
    for (const p of ships) { ctx.moveTo(px(p.x), py(p.y)); ctx.lineTo(px(2000 + far * r * Math.cos(p.a)), py(2000 + far * r * Math.sin(p.a))); }
    ctx.globalAlpha = alpha; ctx.stroke(); ctx.globalAlpha = 1;
  }
  for (const c of ['#E69F00', '#56B4E9', '#009E73', '#0072B2']) {
    ctx.beginPath();
    for (const p of ships) if (p.c === c) { ctx.moveTo(px(p.x) + 4.5, py(p.y)); ctx.arc(px(p.x), py(p.y), 4.5, 0, 2 * Math.PI); }
    ctx.fillStyle = '#fff'; ctx.strokeStyle = c; ctx.lineWidth = 2; ctx.fill(); ctx.stroke();
    ctx.beginPath();
    for (const p of ships) if (p.c === c) {
      const tx = px(2000 - r * Math.cos(p.a)), ty = py(2000 - r * Math.sin(p.a));
      ctx.moveTo(tx + 4.5, ty); ctx.arc(tx, ty, 4.5, 0, 2 * Math.PI);
    }
    ctx.fillStyle = c; ctx.strokeStyle = '#000'; ctx.lineWidth = 1.2; ctx.fill(); ctx.stroke();
  }
}
let pending = null;
canvas.addEventListener('pointermove', (e) => {
  if (!(e.buttons & 1)) return;
  const first = pending === null;
  pending = 1000 + (e.clientX % 90);
  if (first) requestAnimationFrame(() => { const r = pending; pending = null; draw(r); });
});
draw(1000);
</script>`;
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}
function stats(list) {
  const s = list.slice().sort((a, b) => a - b);
  return { median: percentile(s, 50), p95: percentile(s, 95), max: s[s.length - 1], n: s.length };
}
const ms = (v) => v.toFixed(2) + ' ms';
const line = (name, st) => `${name}: median ${ms(st.median)}, p95 ${ms(st.p95)}, max ${ms(st.max)} over ${st.n}`;

(async () => {
  const moves = Number(process.argv.filter((a) => /^\d+$/.test(a))[0] || 150);
  const { browser, page } = await openPage();
  const load = () => os.loadavg().map((l) => l.toFixed(2)).join(', ');
  console.log(`rimview.html, a drag of the rim, ${moves} moves, headless Chromium (${browser.version()}), ` +
              `${os.cpus().length} cores, load average ${load()} at the start`);
  const results = {};
  try {
    for (const moving of [70, 200, 500]) {
      const dir = tempDir();
      farGame(dir, moving);
      await loadFiles(page, [path.join(dir, 'ship.hst'), path.join(dir, 'shipxy.hst')]);
      await setRim(page, 2000, 2000, 1000);
      await page.getByLabel('Radius', { exact: true }).press('Enter');  // the map in its own frame
      const summary = await page.locator('#summary').textContent();
      if (!summary.includes(`500 occupied, ${moving} beyond the rim`)) throw new Error(`not ${moving} beyond: ${summary}`);
      if (moving === 70) await page.addScriptTag({ content: recorder('#map-canvas') });
      const edge = await page.evaluate(() => window.rimview.toPage(3000, 2000));
      const span = dragSpan(edge);
      await drag(page, edge.x, edge.y, 30, span);  // a drag to warm up, not counted
      const before = await page.evaluate(() => window.rimview.timings.length);
      const shown = stats(await drag(page, edge.x, edge.y, moves, span));
      const script = await page.evaluate((n) => window.rimview.timings.slice(n), before);
      // From the last move to the whole table up to date.
      await page.waitForFunction(() => document.body.dataset.pending === undefined && window.benchWhole > window.benchLast);
      const rest = await page.evaluate(() => window.benchWhole - window.benchLast);
      const beyond = await page.locator('#summary').textContent();
      if (!beyond.includes(`${moving} beyond the rim`)) throw new Error(`the drag changed who moves: ${beyond}`);
      results[moving] = { shown, script: stats(script.map((t) => t.module + t.map + t.table)),
                          module: stats(script.map((t) => t.module)), map: stats(script.map((t) => t.map)),
                          table: stats(script.map((t) => t.table)), rest };
    }
    // 500 moving again, scrolled so that the table's first rows are in view
    // (beside the map on a wide screen, below it on a narrow one), where an
    // update changes them in its frame.
    await page.evaluate(() => window.scrollTo(0, Math.max(0, document.getElementById('ships').getBoundingClientRect().top + window.scrollY - 700)));
    await page.waitForTimeout(200);
    const low = await page.evaluate(() => window.rimview.toPage(3000, 2000));
    if (low.y < 20 || low.y > 980) throw new Error('the rim is out of view: ' + low.y);
    await drag(page, low.x, low.y, 30, dragSpan(low));
    const rowsBefore = await page.evaluate(() => window.rimview.timings.length);
    const withRows = stats(await drag(page, low.x, low.y, moves, dragSpan(low)));
    const rowsScript = await page.evaluate((n) => window.rimview.timings.slice(n), rowsBefore);
    const inView = await page.evaluate(() => Array.from(document.getElementById('ships').tBodies[0].rows)
      .filter((r) => { const b = r.getBoundingClientRect(); return b.bottom > 0 && b.top < window.innerHeight; }).length);
    await page.evaluate(() => window.scrollTo(0, 0));
    const box = await page.locator('#map-canvas').boundingBox();
    const bare = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
    await bare.setContent(barePage(Math.round(box.width), Math.round(box.height)));
    await bare.addScriptTag({ content: recorder('#bare') });
    await drag(bare, 400, 400, 30, 85);
    const bareShown = stats(await drag(bare, 400, 400, moves, 85));
    await bare.close();

    for (const moving of [70, 200, 500]) {
      const r = results[moving];
      console.log(`${moving} ships beyond the rim:`);
      console.log('  ' + line('input to the frame painted', r.shown));
      console.log('  ' + line('the page\'s script for an update (module, map drawn, table rows in view)', r.script));
      console.log(`    of which: module ${ms(r.module.median)}, map ${ms(r.map.median)}, table ${ms(r.table.median)} (medians)`);
      console.log(`  last move to the whole table: ${ms(r.rest)}`);
    }
    console.log(`500 ships beyond the rim, ${inView} rows of the table in view with the map:`);
    console.log('  ' + line('input to the frame painted', withRows));
    console.log('  ' + line('the page\'s script for an update', stats(rowsScript.map((t) => t.module + t.map + t.table))));
    console.log(line('a bare canvas page, 500 ships drawn: input to the frame painted', bareShown));
    const r = results[500];
    const ratio = (a, b) => (a / b).toFixed(2);
    console.log(`500 moving against the bare page: median ${ratio(r.shown.median, bareShown.median)}x, ` +
                `p95 ${ratio(r.shown.p95, bareShown.p95)}x (goal: at most 1.5x each)`);
    console.log(`the page's script with 500 moving: median ${ms(r.script.median)}, p95 ${ms(r.script.p95)} (goal: at most 3 ms)`);
    console.log(`load average ${load()} at the end`);
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
