// The page's update time for a game of 500 ships all beyond the rim: each
// step changes the radius through its labelled input at some point of a
// frame, and the page's work for it is measured in the page: the script,
// style and layout up to the page laid out, and the style, layout and paint
// left to the next frame. Their sum is what must fit in a frame for the
// page to follow a drag or a key held down without dropping frames.
//
// Beside it, the same figure for two plain pages with no script of ours:
// a table of 500 rows of ten numbers with two changed in every row, and
// an SVG picture of 500 groups with their lines and marks moved and their
// titles changed, as an update of the page changes them. They show what
// the browser needs for such changes on this machine whatever the page does.
//
// Prints the figures; it is no test and fails only when the page does not
// work.
//
//   RIMVIEW_PAGE=build-wasm/rimview.html RIMVIEW=build/rimview RIMWRAP=build/rimwrap \
//     node tests/browser/bench.cjs [STEPS] [--profile]
//
// --profile lays the page out after the map and after the table, so that
// their parts include their layout (and the whole takes a little longer).
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { tempDir, openPage, loadFiles, setRim } = require('./support.cjs');

// 500 occupied slots, every ship between 1100 and 3000 from (2000, 2000),
// so that a rim of radius 1000 or a little more there moves all of them.
function farGame(dir) {
  const ship = Buffer.alloc(2 + 500 * 107);
  const xy = Buffer.alloc(500 * 8);
  ship.writeInt16LE(500, 0);
  let seed = 12345;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  for (let i = 0; i < 500; i++) {
    const a = next() * 2 * Math.PI, d = 1100 + next() * 1900;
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

// Times `n` updates in a page: window.rimviewStep(i) makes the i-th. The
// update comes at some point of a frame, as a person's typing does; a
// message posted in the next frame's callback is delivered once that
// frame's style, layout and paint are done.
function measure(page, n, profile) {
  return page.evaluate(async ({ n, profile }) => {
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now())));
    const afterPaint = () => new Promise((resolve) => {
      const ch = new MessageChannel();
      ch.port1.onmessage = () => resolve(performance.now());
      ch.port2.postMessage(0);
    });
    const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
    const handler = [], script = [], paint = [], work = [], shown = [];
    window.rimviewProfile = profile;
    await frame();
    for (let i = 0; i < n; i++) {
      await pause(i % 7);
      const t0 = performance.now();
      window.rimviewStep(i);
      const th = performance.now();
      document.body.getBoundingClientRect();  // style and layout, forced now
      const t1 = performance.now();
      let t2;
      const t3 = await new Promise((resolve) => requestAnimationFrame(() => {
        t2 = performance.now();
        afterPaint().then(resolve);
      }));
      handler.push(th - t0);
      script.push(t1 - t0);
      paint.push(t3 - t2);
      work.push(t1 - t0 + (t3 - t2));
      shown.push(t3 - t0);
    }
    return { handler, script, paint, work, shown, parts: window.rimview ? window.rimview.timings.slice(-n) : [] };
  }, { n, profile });
}

// The page's step: the radius through its input, 1000 and 1050 in turn.
const pageStep = `window.rimviewStep = (i) => {
  const radius = document.getElementById('radius');
  radius.value = String(1000 + (i % 2) * 50);
  radius.dispatchEvent(new Event('input', { bubbles: true }));
};`;

// 500 rows of ten numbers below 800 pixels of something else, as the page
// has its table below the map; a step changes the last two of every row.
function plainTable() {
  return `<!DOCTYPE html><style>table { border-collapse: collapse; font: .9rem sans-serif; }
td { padding: .15rem .5rem; border-bottom: 1px solid #e3e3e3; text-align: right; }</style>
<div style="height: 800px"></div><table><tbody></tbody></table><script>
const body = document.querySelector('tbody');
let html = '';
for (let i = 0; i < 500; i++) html += '<tr>' + Array.from({ length: 10 }, (_, k) => '<td>' + (1000 + i + k) + '</td>').join('') + '</tr>';
body.innerHTML = html;
window.rimviewStep = (n) => {
  for (let i = 0; i < 500; i++) {
    const cells = body.rows[i].cells;
    cells[8].firstChild.data = String(1000 + ((i + n) % 3000));
    cells[9].firstChild.data = String(2000 + ((i * 7 + n) % 3000));
  }
};
</script>`;
}

// 500 groups as the map draws a ship beyond the rim: a title, two lines
// and two marks; a step moves the ends of both lines and the mark where the
// ship goes, and changes the title, as a change of the radius does.
function plainPicture() {
  return `<!DOCTYPE html><style>svg { width: 1000px; height: 750px; display: block; }
.move line { stroke: #444; stroke-opacity: .5; } .move .way { stroke-opacity: .12; }</style>
<div id="map"></div><script>
let seed = 12345;
const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
const ships = Array.from({ length: 500 }, () => {
  const a = next() * 2 * Math.PI, d = 1100 + next() * 1900;
  return { a, x: Math.round(2000 + d * Math.cos(a)), y: Math.round(2000 + d * Math.sin(a)) };
});
const ends = (s, r) => ({ ex: (2000 + r * Math.cos(s.a)).toFixed(1), ey: (2000 + r * Math.sin(s.a)).toFixed(1),
                          tx: Math.round(2000 - r * Math.cos(s.a)), ty: Math.round(2000 - r * Math.sin(s.a)) });
let html = '<svg viewBox="-300 -5100 5800 5200"><g transform="scale(1,-1)" stroke-width="6">';
for (const [i, s] of ships.entries()) {
  const e = ends(s, 1000);
  html += '<g class="move"><title>slot ' + (i + 1) + ' goes to (' + e.tx + ', ' + e.ty + ')</title>' +
    '<line class="way" x1="' + s.x + '" y1="' + s.y + '" x2="' + e.tx + '" y2="' + e.ty + '"/>' +
    '<line class="out" x1="' + s.x + '" y1="' + s.y + '" x2="' + e.ex + '" y2="' + e.ey + '"/>' +
    '<circle cx="' + s.x + '" cy="' + s.y + '" r="25" fill="#fff" stroke="#0072B2" stroke-width="11"/>' +
    '<circle cx="' + e.tx + '" cy="' + e.ty + '" r="25" fill="#0072B2" stroke="#000" stroke-width="6.67"/></g>';
}
document.getElementById('map').innerHTML = html + '</g></svg>';
const groups = Array.from(document.querySelectorAll('g.move'));
window.rimviewStep = (n) => {
  for (const [i, s] of ships.entries()) {
    const e = ends(s, 1000 + (n % 2) * 50), el = groups[i].children;
    el[0].firstChild.data = 'slot ' + (i + 1) + ' goes to (' + e.tx + ', ' + e.ty + ')';
    el[1].setAttribute('x2', e.tx); el[1].setAttribute('y2', e.ty);
    el[2].setAttribute('x2', e.ex); el[2].setAttribute('y2', e.ey);
    el[4].setAttribute('cx', e.tx); el[4].setAttribute('cy', e.ty);
  }
};
</script>`;
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

(async () => {
  const profile = process.argv.includes('--profile');
  const steps = Number(process.argv.filter((a) => /^\d+$/.test(a))[0] || 100);
  const dir = tempDir();
  farGame(dir);
  const { browser, page } = await openPage();
  try {
    await loadFiles(page, [path.join(dir, 'ship.hst'), path.join(dir, 'shipxy.hst')]);
    await setRim(page, 2000, 2000, 1000);
    const summary = await page.locator('#summary').textContent();
    if (!summary.includes('500 occupied, 500 beyond the rim')) throw new Error('not all 500 beyond: ' + summary);
    await page.addScriptTag({ content: pageStep });
    const times = await measure(page, steps, profile);
    const show = (name, list) => {
      const s = list.slice().sort((a, b) => a - b);
      console.log(`${name}: median ${percentile(s, 50).toFixed(2)} ms, p95 ${percentile(s, 95).toFixed(2)} ms, ` +
                  `max ${s[s.length - 1].toFixed(2)} ms over ${s.length} updates`);
    };
    // The machine's load beside the figures: on a shared machine they follow it.
    const load = os.loadavg().map((l) => l.toFixed(2)).join(', ');
    console.log(`rimview.html, 500 ships all beyond the rim, headless Chromium (${browser.version()}), ` +
                `${os.cpus().length} cores, load average ${load}`);
    show('work of an update (script, style, layout and paint; the frame budget is 16.7 ms)', times.work);
    show('  of which script, style and layout (input event to the page laid out)', times.script);
    show('    of which the page\'s script (the input event handled)', times.handler);
    for (const part of ['module', 'map', 'table'])
      show(`    of which ${part}${profile ? '' : ' (before layout)'}`, times.parts.map((p) => p[part]));
    show('  of which the frame: style, layout and paint left to it', times.paint);
    show('input event to the frame painted (with the wait for that frame)', times.shown);
    for (const [what, markup] of [['a plain table', plainTable()], ['a plain SVG picture', plainPicture()]]) {
      const plain = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
      await plain.setContent(markup);
      show(`the same for ${what} with the same changes, without the page`, (await measure(plain, steps, false)).work);
      await plain.close();
    }
  } finally {
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
