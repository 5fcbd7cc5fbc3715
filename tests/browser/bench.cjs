// The page's update time for a game of 500 ships all beyond the rim: each
// step changes the radius through its labelled input, and the time from the
// input event to the next frame (the table, the summary and the map
// updated and laid out) is measured in the page. Prints the figures; it
// is no test and fails only when the page does not work.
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
    const times = await page.evaluate(async ({ n, profile }) => {
      const radius = document.getElementById('radius');
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
      const script = [], toFrame = [];
      window.rimviewProfile = profile;
      await frame();
      for (let i = 0; i < n; i++) {
        radius.value = String(1000 + (i % 2) * 50);
        const t0 = performance.now();
        radius.dispatchEvent(new Event('input', { bubbles: true }));
        document.body.getBoundingClientRect();  // style and layout, forced now
        const t1 = performance.now();
        await frame();
        script.push(t1 - t0);
        toFrame.push(performance.now() - t0);
      }
      return { script, toFrame, parts: window.rimview.timings.slice(-n) };
    }, { n: steps, profile });
    const show = (name, list) => {
      const s = list.slice().sort((a, b) => a - b);
      console.log(`${name}: median ${percentile(s, 50).toFixed(2)} ms, p95 ${percentile(s, 95).toFixed(2)} ms, ` +
                  `max ${s[s.length - 1].toFixed(2)} ms over ${s.length} updates`);
    };
    // The machine's load beside the figures: on a shared machine they follow it.
    const load = os.loadavg().map((l) => l.toFixed(2)).join(', ');
    console.log(`rimview.html, 500 ships all beyond the rim, headless Chromium (${browser.version()}), ` +
                `${os.cpus().length} cores, load average ${load}`);
    show('update with layout (input event to the table, summary and map laid out)', times.script);
    show('to the next frame', times.toFrame);
    for (const part of ['module', 'map', 'table'])
      show(`  of which ${part}${profile ? '' : ' (before layout)'}`, times.parts.map((p) => p[part]));
  } finally {
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
