// The page as a host's workspace, in headless Chromium against the native
// programs: one wrapped game from one rim (the archive's files rimwrap's,
// its stamp's figures true), no pair of files that disagree, honest states
// while a field is refused, files that are no game never offered wrapped,
// a drop zone that combines files given one at a time, a map that zooms,
// pans and follows without moving on its own, and a page legible in every
// mark, light and dark, at 200 %, printed and on a phone.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const {
  config, tempDir, run, sampleGame, openPage, pageEachTest, gameFiles, rimwrapOf, loadFiles, setRim, rested, tableOf,
  parseCsv, download,
} = require('./support.cjs');

const sha = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

const current = pageEachTest(test);


// The table rimview lists for `dir` with a rim.
function nativeRows(dir, rim) {
  const r = run(config.rimview, ['list', dir, ...rim.map(String), '--csv']);
  assert.equal(r.code, 0, r.err);
  return parseCsv(r.out).slice(1);
}

// rimview check's lines for `dir` as the page says them (the files by
// their names, the folder as the files chosen); null when the machine's
// own findings (free space, permissions) are among them.
function nativeCheck(dir, rim) {
  const r = run(config.rimview, ['check', dir, ...rim.map(String)]);
  if (/bytes free on its file system|may not be written/.test(r.out)) return null;
  const lines = r.out.split(dir + '/').join('').split('\n');
  lines.pop();
  const verdict = lines.pop().replace(' on ' + dir, ' on the files chosen');
  return { code: r.code, lines, verdict };
}
const findingsOf = (page) => page.evaluate(() => ({
  items: Array.from(document.querySelectorAll('#findings li'), (li) => ({ kind: li.className, text: li.textContent })),
  verdict: document.getElementById('verdict').textContent,
}));

// A zip's members in their order, read by Info-ZIP's unzip (not the page's
// own code), which also tests every member's CRC.
function unzip(bytes) {
  const file = path.join(tempDir(), 'got.zip');
  fs.writeFileSync(file, bytes);
  const tested = spawnSync('unzip', ['-tq', file], { encoding: 'utf8' });
  assert.equal(tested.status, 0, tested.stdout + tested.stderr);
  const names = spawnSync('unzip', ['-Z1', file], { encoding: 'utf8' }).stdout.trimEnd().split('\n');
  return names.map((name) => [name, spawnSync('unzip', ['-p', file, name]).stdout]);
}

// Files dropped on the page as a browser drops them: File objects in a
// DataTransfer, from these paths or bytes, under these names.
async function drop(page, files) {
  const list = files.map(([name, bytes]) => ({ name, base64: Buffer.from(bytes).toString('base64') }));
  const before = await page.evaluate(() => document.body.dataset.loads || '0');
  await page.evaluate((list) => {
    const dt = new DataTransfer();
    for (const f of list) dt.items.add(new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, list);
  await page.waitForFunction((n) => (document.body.dataset.loads || '0') !== n, before);
}

// Whether a press of the button hands over a file within a moment.
async function offers(page, button) {
  const got = page.waitForEvent('download', { timeout: 1500 }).then(() => true, () => false);
  await page.getByRole('button', { name: button, exact: true }).click();
  return got;
}

const pad = (n) => String(n).padStart(2, '0');
const moment = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;

test('the wrapped game: one archive of rimwrap\'s three files for the rim it names, with a true stamp', async () => {
  const { page } = current.session;
  const dir = sampleGame(3);
  const when = new Date(2021, 2, 4, 5, 6, 7);
  for (const f of gameFiles(dir)) fs.utimesSync(f, when, when);
  await loadFiles(page, gameFiles(dir));
  for (const rim of [[1900, 2100, 800], [2000, 2000, 1000], [-300, 2500, 0]]) {
    await setRim(page, ...rim);
    const got = await download(page, 'Download wrapped game');
    const source = Object.fromEntries(['ship.hst', 'shipxy.hst'].map((n) => [n, fs.readFileSync(path.join(dir, n))]));
    const mark = sha(`${sha(source['ship.hst'])}\n${sha(source['shipxy.hst'])}`);
    assert.equal(got.name, `rimwrap-x${rim[0]}-y${rim[1]}-r${rim[2]}-${mark.slice(0, 8)}.zip`);
    const members = unzip(got.bytes);
    assert.deepEqual(members.map(([n]) => n), ['ship.hst', 'shipxy.hst', 'rimwrap.log', 'rimwrap-stamp.txt']);
    const want = rimwrapOf(dir, rim);
    for (const [name, bytes] of members.slice(0, 3)) assert.ok(bytes.equals(want(name)), `${name} of rim ${rim}`);
    const stamp = members[3][1].toString('utf8').split('\n');
    assert.equal(stamp[1], `rim: x ${rim[0]}, y ${rim[1]}, radius ${rim[2]}`);
    assert.match(stamp[2], /^wrapped: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \(local time\); rimwrap's exit code 0$/);
    assert.equal(stamp[3], `game: ${mark}`);
    for (const [name, bytes] of Object.entries(source))
      assert.ok(stamp.includes(`  ${name} ${bytes.length} bytes, modified ${moment(when)}, sha256 ${sha(bytes)}`), `${name} in ${stamp.join('|')}`);
    for (const [name, bytes] of members.slice(0, 3))
      assert.ok(stamp.includes(`  ${name} ${bytes.length} bytes, sha256 ${sha(bytes)}`), `wrapped ${name}`);
    // The page's list of the files taken names it with its rim.
    assert.match(await page.locator('#taken li').first().textContent(),
                 new RegExp(`^${got.name.replace(/\./g, '\\.')}: rim x ${rim[0]}, y ${rim[1]}, radius ${rim[2]}, game ${mark.slice(0, 8)}, taken `));
  }
});

test('files taken one at a time never make a pair that disagrees: another rim or game is refused', async () => {
  const { page } = current.session;
  const dir = sampleGame(4);
  await loadFiles(page, gameFiles(dir));
  await setRim(page, 2000, 2000, 700);
  assert.ok(await offers(page, 'Wrapped ship.hst'));
  await setRim(page, 2000, 2000, 900);
  // The check says the two would disagree: the page refuses the partner.
  assert.equal(await offers(page, 'Wrapped shipxy.hst'), false, 'shipxy.hst of another rim');
  const said = await page.locator('#pair-alert').textContent();
  assert.match(said, /^Not taken: the ship\.hst taken last came from another rim \(x 2000, y 2000, radius 700\)/);
  assert.equal(await page.locator('#pair-alert').getAttribute('role'), 'alert');
  // ship.hst again with this rim, then its partner: a pair of one rim.
  const ship = await download(page, 'Wrapped ship.hst');
  const xy = await download(page, 'Wrapped shipxy.hst');
  const want = rimwrapOf(dir, [2000, 2000, 900]);
  assert.ok(ship.bytes.equals(want('ship.hst')) && xy.bytes.equals(want('shipxy.hst')));
  assert.equal(await page.locator('#pair-alert').isVisible(), false);
  // One file of one game, the other of another game: refused too.
  assert.ok(await offers(page, 'Wrapped shipxy.hst'));
  await loadFiles(page, gameFiles(sampleGame(5)));
  await rested(page);
  assert.equal(await offers(page, 'Wrapped ship.hst'), false, 'ship.hst of another game');
  assert.match(await page.locator('#pair-alert').textContent(), /came from another game/);
  // The wrapped game is always one pair.
  assert.ok(await offers(page, 'Download wrapped game'));
});

test('a refused field: the view greyed under a banner naming the last rim, the field invalid with its message, all off', async () => {
  const { page } = current.session;
  const dir = sampleGame(2);
  await loadFiles(page, gameFiles(dir));
  await setRim(page, 2000, 2000, 1000);
  const legend = () => page.evaluate(() => window.rimview.map().legend.map((l) => l.words).join('|'));
  const before = await legend();
  assert.match(before, /Rim \(2000, 2000\) radius 1000/);
  const offAll = () => page.evaluate(() => Array.from(document.querySelectorAll('.downloads button'), (b) => b.disabled));
  // Each text as rimview takes or refuses it, whatever its rule.
  for (const typed of ['12a', '1e3', '-5', '0x10', '12.0', '', '+12', '12', ' 12', '12 ']) {
    await setRim(page, 2000, 2000, 1000);
    await page.getByLabel('Radius', { exact: true }).fill(typed);
    await rested(page);
    const native = run(config.rimview, ['list', dir, '2000', '2000', typed]);
    const what = `radius "${typed}"`;
    const radius = page.getByLabel('Radius', { exact: true });
    if (native.code === 0) {
      assert.equal(await radius.getAttribute('aria-invalid'), null, what);
      assert.equal(await page.evaluate(() => document.body.classList.contains('stale')), false, what);
      assert.equal(await page.locator('#summary').textContent(), native.out.trimEnd().split('\n').pop(), what);
      continue;
    }
    const message = native.err.split('\n')[0].replace(/^rimview: /, '');
    assert.equal(await radius.getAttribute('aria-invalid'), 'true', what);
    const tied = await radius.getAttribute('aria-errormessage');
    assert.ok((await radius.getAttribute('aria-describedby')).split(' ').includes(tied), what);
    assert.equal(await page.locator('#' + tied).textContent(), message, what);
    assert.ok(await page.locator('#' + tied).isVisible(), what);
    const banner = await page.locator('#stale').textContent();
    assert.ok(banner.includes('last rim rimview took (x 2000, y 2000, radius 1000)'), `${what}: ${banner}`);
    assert.equal(await page.locator('#alert').textContent(), 'rimview: ' + message, what);
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('.map-pane')).filter), 'grayscale(1)', what);
    assert.deepEqual(await offAll(), Array(6).fill(true), what);
    assert.equal(await legend(), before, `${what}: the map is still the last rim's`);
    assert.equal(await page.getByRole('button', { name: 'Download wrapped game' }).isDisabled(), true);
  }
  await setRim(page, 2000, 2000, 12);
  assert.match(await legend(), /radius 12\b/);
  assert.deepEqual(await offAll(), Array(6).fill(false));

  // The tooltip ends with its game.
  await setRim(page, 2000, 2000, 1000);
  const m = await page.evaluate(() => window.rimview.map());
  const at = await page.evaluate(([x, y]) => window.rimview.toPage(x, y), [m.ships[m.field.x], m.ships[m.field.y]]);
  await page.mouse.move(at.x, at.y);
  await page.locator('#tip').waitFor({ state: 'visible' });
  await loadFiles(page, gameFiles(sampleGame(6)));
  await rested(page);
  assert.equal(await page.locator('#tip').isVisible(), false, 'the tooltip of the game before');
  assert.equal(await page.evaluate(() => window.rimview.map().pointed), -1);
});

test('no garbage taken as a game: random bytes are a problem, never offered wrapped; duplicate names refused', async () => {
  const { page } = current.session;
  const good = sampleGame(1);
  const dir = path.join(tempDir(), 'game');
  fs.mkdirSync(dir);
  let seed = 99;
  const noise = Buffer.alloc(2097152).map(() => (seed = (seed * 1103515245 + 12345) % 2147483648) >> 16);
  fs.writeFileSync(path.join(dir, 'ship.hst'), noise);
  fs.copyFileSync(path.join(good, 'shipxy.hst'), path.join(dir, 'shipxy.hst'));
  await loadFiles(page, gameFiles(dir));
  // Off from the moment the files are read, not only once input rests.
  assert.equal(await page.evaluate(() => document.getElementById('get-game').disabled), true, 'the wrapped game of garbage, at once');
  await setRim(page, 2000, 2000, 1000);
  const native = nativeCheck(dir, [2000, 2000, 1000]);
  if (native) {
    assert.equal(native.code, 1);
    const shown = await findingsOf(page);
    assert.deepEqual(shown.items.map((i) => i.text), native.lines);
    assert.equal(shown.verdict, native.verdict);
  }
  const problem = (await findingsOf(page)).items.find((i) => i.kind === 'problem');
  assert.match(problem.text, /^problem: ship\.hst: cannot be a game of this format: it holds 2097152 bytes where the format has 53502/);
  assert.match(problem.text, /rimwrap would still run on it/);
  for (const b of ['Download wrapped game', 'Wrapped ship.hst', 'Wrapped shipxy.hst', 'rimwrap.log'])
    assert.equal(await page.getByRole('button', { name: b, exact: true }).isDisabled(), true, b);
  assert.equal(await page.getByRole('button', { name: 'Table (CSV)' }).isDisabled(), false, 'the table stays');
  assert.match(await page.locator('#downloads-state').textContent(), /^Nothing wrapped is offered: rimview check finds a problem/);

  // Two files named ship.hst in one choice: refused, the game shown stays.
  await loadFiles(page, gameFiles(good));
  await setRim(page, 2000, 2000, 1000);
  const rows = (await tableOf(page)).rows;
  const other = sampleGame(2);
  await loadFiles(page, [path.join(good, 'ship.hst'), path.join(other, 'ship.hst'), path.join(good, 'shipxy.hst')]);
  assert.match(await page.locator('#load-alert').textContent(),
               /^Not read: "ship\.hst" and "ship\.hst" are two files for ship\.hst in one choice, and the page cannot tell which is the game's\./);
  assert.deepEqual((await tableOf(page)).rows, rows);
  assert.equal(await page.getByRole('button', { name: 'Download wrapped game' }).isDisabled(), true);
  // So are a file and a browser's copy of it.
  await drop(page, [['ship.hst', fs.readFileSync(path.join(good, 'ship.hst'))], ['ship (1).hst', fs.readFileSync(path.join(other, 'ship.hst'))],
                    ['shipxy.hst', fs.readFileSync(path.join(good, 'shipxy.hst'))]]);
  assert.match(await page.locator('#load-alert').textContent(), /"ship\.hst" and "ship \(1\)\.hst" are two files for ship\.hst/);
});

test('a real drop zone: shown while files are held, files one at a time combined, a browser\'s names taken', async () => {
  const { page } = current.session;
  // Files held over the page: it shows that it takes them, and stops when
  // they leave.
  const hold = (type) => page.evaluate((type) => {
    const dt = new DataTransfer();
    dt.items.add(new File(['x'], 'ship.hst'));
    document.body.dispatchEvent(new DragEvent(type, { dataTransfer: dt, bubbles: true, cancelable: true, relatedTarget: null }));
  }, type);
  await hold('dragenter');
  assert.equal(await page.locator('#drop-cover').isVisible(), true);
  assert.match(await page.locator('#drop-zone').getAttribute('class'), /\bactive\b/);
  await hold('dragleave');
  assert.equal(await page.locator('#drop-cover').isVisible(), false);

  const dir = sampleGame(7);
  const bytes = (n) => fs.readFileSync(path.join(dir, n));
  // One at a time, under the names a browser gives a second download.
  for (const [first, second] of [[['ship (1).hst', 'ship.hst'], ['SHIPXY.HST', 'shipxy.hst']],
                                 [['shipxy (2).hst', 'shipxy.hst'], ['Ship.hst', 'ship.hst']]]) {
    await drop(page, [[first[0], bytes(first[1])]]);
    const other = first[1] === 'ship.hst' ? 'shipxy.hst' : 'ship.hst';
    assert.match(await page.locator('#held').textContent(), new RegExp(`^Taken: ${first[0].replace(/[().]/g, '\\$&')} .*Still needed: ${other.replace('.', '\\.')} of the same game`));
    assert.equal(await page.locator('#load-alert').isVisible(), false, 'no message of a missing file');
    await drop(page, [[second[0], bytes(second[1])]]);
    await setRim(page, 2000, 2000, 1000);
    assert.deepEqual((await tableOf(page)).rows, nativeRows(dir, [2000, 2000, 1000]));
    assert.match(await page.locator('#held').textContent(), /^Shown: /);
    // The wrapped game holds rimwrap's files under the game's names.
    const names = unzip((await download(page, 'Download wrapped game')).bytes).map(([n]) => n);
    assert.deepEqual(names.slice(0, 2).map((n) => n.toLowerCase()), ['ship.hst', 'shipxy.hst']);
    assert.ok(!names.some((n) => n.includes('(')), names.join());
  }
});

test('a map you can work in: zoom about the pointer, fit, follow into view, no move without input, tips at the pointer', async () => {
  const { page } = current.session;
  const dir = sampleGame(4);
  await loadFiles(page, gameFiles(dir));
  await setRim(page, 2000, 2000, 1000);
  const toPage = (x, y) => page.evaluate(([gx, gy]) => window.rimview.toPage(gx, gy), [x, y]);
  const map = () => page.evaluate(() => window.rimview.map());

  // A click puts the centre; then, with no input, nothing moves.
  const spot = await toPage(2200, 1900);
  await page.mouse.click(spot.x, spot.y);
  await rested(page);
  const still = JSON.stringify([(await map()).frame, await toPage(2000, 2000)]);
  await page.waitForTimeout(1500);
  assert.equal(JSON.stringify([(await map()).frame, await toPage(2000, 2000)]), still, 'the map moved with no input');

  // The wheel zooms about the pointer, which stays over the same place.
  const p = await toPage(2500, 2500);
  await page.mouse.move(p.x, p.y);
  await page.mouse.wheel(0, -400);
  await page.waitForFunction(() => window.rimview.map().zoom !== null);
  const z = await map();
  assert.ok(z.zoom.k > 1.5, `zoom ${z.zoom.k}`);
  const again = await toPage(2500, 2500);
  assert.ok(Math.hypot(again.x - p.x, again.y - p.y) <= 2, 'the point under the pointer stays');
  // Keys zoom too, and F (or the button) fits.
  await page.getByRole('application', { name: 'Map of the ships and the rim' }).focus();
  await page.keyboard.press('i');
  assert.ok((await map()).zoom.k > z.zoom.k * 1.4);
  await page.keyboard.press('f');
  assert.equal((await map()).zoom, null);

  // Zoomed into a corner, a ship followed from the table is brought into
  // the part shown.
  await page.mouse.move(p.x, p.y);
  await page.mouse.wheel(0, -1500);
  const m = await map();
  const ships = Array.from({ length: m.ships.length / m.stride }, (_, i) => Object.fromEntries(Object.entries(m.field).map(([n, at]) => [n, m.ships[i * m.stride + at]])));
  const far = ships.find((s) => s.beyond === 0 && Math.hypot(s.x - 2500, s.y - 2500) > 1200);
  await page.locator('#ships tbody tr').filter({ has: page.locator('td:first-child', { hasText: new RegExp(`^${far.slot}$`) }) }).click();
  const lay = (await map()).layout;
  const seen = await toPage(far.x, far.y);
  const box = await page.locator('#map-canvas').boundingBox();
  assert.ok(seen.x >= box.x + lay.left && seen.x <= box.x + lay.left + lay.plotW && seen.y >= box.y + lay.top && seen.y <= box.y + lay.top + lay.plotH,
            `slot ${far.slot} at ${seen.x}, ${seen.y}`);
  await page.getByRole('button', { name: 'Fit' }).click();

  // The tooltip opens at the pointer, over a ship's landing mark too.
  await setRim(page, 2000, 2000, 1000);
  const n = await map();
  const all = Array.from({ length: n.ships.length / n.stride }, (_, i) => Object.fromEntries(Object.entries(n.field).map(([k, at]) => [k, n.ships[i * n.stride + at]])));
  const near = (a, x, y) => Math.hypot(a.x - x, a.y - y) < 60 || Math.hypot(a.to_x - x, a.to_y - y) < 60;
  const lone = all.map((s, i) => [s, i]).find(([s]) => s.beyond === 1 && all.filter((o) => near(o, s.to_x, s.to_y)).length === 1);
  assert.ok(lone, 'a landing mark on its own');
  const land = await toPage(lone[0].to_x, lone[0].to_y);
  await page.mouse.move(land.x, land.y);
  const tip = page.locator('#tip');
  await tip.waitFor({ state: 'visible' });
  assert.equal(await tip.textContent(), n.tooltips[lone[1]]);
  const tb = await tip.boundingBox();
  assert.ok(land.x >= tb.x - 30 && land.x <= tb.x + tb.width + 30 && tb.y - land.y >= 0 && tb.y - land.y <= 30,
            `tip at ${tb.x}, ${tb.y}, pointer ${land.x}, ${land.y}`);
});

test('a followed ship in row 301 is brought into view on a narrow screen', async () => {
  const { page } = current.session;
  await page.setViewportSize({ width: 390, height: 844 });
  const dir = sampleGame(5);
  await loadFiles(page, gameFiles(dir));
  await setRim(page, 2000, 2000, 1000);
  const row = page.locator('#ships tbody tr').nth(300);
  await row.scrollIntoViewIfNeeded();
  const slot = await row.locator('td').first().textContent();
  await row.click();
  const m = await page.evaluate(() => window.rimview.map());
  assert.equal(m.followed, slot);
  const i = m.ships.findIndex((v, k) => k % m.stride === m.field.slot && String(v) === slot) / m.stride;
  const beyond = m.ships[i * m.stride + m.field.beyond] === 1;
  const x = m.ships[i * m.stride + m.field[beyond ? 'to_x' : 'x']], y = m.ships[i * m.stride + m.field[beyond ? 'to_y' : 'y']];
  const at = await page.evaluate(([gx, gy]) => window.rimview.toPage(gx, gy), [x, y]);
  assert.ok(at.y >= 0 && at.y <= 844, `slot ${slot}'s mark at ${at.y}`);
});

test('crowded rims: landing marks drawn smaller, the ways under every mark; keys say what changed, once', async () => {
  const { page } = current.session;
  // 443 ships, 314 of them far beyond a small rim.
  const dir = tempDir();
  const ship = Buffer.alloc(2 + 500 * 107), xy = Buffer.alloc(500 * 8);
  ship.writeInt16LE(443, 0);
  let seed = 5;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  for (let i = 0; i < 443; i++) {
    const a = next() * 2 * Math.PI, d = i < 314 ? 700 + next() * 1500 : next() * 550;
    const x = Math.round(2000 + d * Math.cos(a)), y = Math.round(2000 + d * Math.sin(a)), at = 2 + i * 107;
    ship.writeInt16LE(i + 1, at);
    ship.writeInt16LE(1 + (i % 11), at + 2);
    ship.writeInt16LE(x, at + 13);
    ship.writeInt16LE(y, at + 15);
    xy.writeInt16LE(x, i * 8);
    xy.writeInt16LE(y, i * 8 + 2);
  }
  fs.writeFileSync(path.join(dir, 'ship.hst'), ship);
  fs.writeFileSync(path.join(dir, 'shipxy.hst'), xy);
  await loadFiles(page, gameFiles(dir));
  await setRim(page, 2000, 2000, 600);
  assert.match(await page.locator('#summary').textContent(), /443 occupied, 314 beyond the rim/);
  const m = await page.evaluate(() => window.rimview.map());
  const ring = 2 * Math.PI * 600 * m.layout.s;
  const size = 2 * Number(m.look.radius_target) * m.layout.k * m.crowd.target;
  assert.ok(m.crowd.target < 1 && (size <= (ring / 314) * 1.05 || m.crowd.target === 0.45), JSON.stringify(m.crowd));
  // The drawing's order: every way (the look's way colour) stroked before
  // any mark is filled.
  const order = await page.evaluate(() => {
    const ctx = document.getElementById('map-canvas').getContext('2d');
    const log = [];
    const { stroke, fill } = CanvasRenderingContext2D.prototype;
    ctx.stroke = function (...a) { log.push('stroke ' + this.strokeStyle); return stroke.apply(this, a); };
    ctx.fill = function (...a) { log.push('fill ' + this.fillStyle); return fill.apply(this, a); };
    window.rimview.update({ settle: true });
    delete ctx.stroke;
    delete ctx.fill;
    return log;
  });
  const look = m.look, hex = (c) => (c.length === 4 ? '#' + [...c.slice(1)].map((d) => d + d).join('') : c).toLowerCase();
  const ways = order.map((o, i) => [o, i]).filter(([o]) => o === 'stroke ' + hex(look.way)).map(([, i]) => i);
  const marks = order.map((o, i) => [o, i]).filter(([o]) => o.startsWith('fill ') && look.colours.map(hex).includes(o.slice(5))).map(([, i]) => i);
  assert.ok(ways.length >= 1 && marks.length >= 8 && Math.max(...ways) < Math.min(...marks), order.join('\n'));

  // Keys: the rim's new place and what changed, said once when they rest;
  // the summary and the verdict are not announced on their own.
  assert.equal(await page.locator('#summary').getAttribute('aria-live'), null);
  assert.equal(await page.locator('#verdict').getAttribute('aria-live'), null);
  await page.getByRole('application', { name: 'Map of the ships and the rim' }).focus();
  await page.evaluate(() => {
    window.said = [];
    new MutationObserver(() => window.said.push(document.getElementById('map-status').textContent))
      .observe(document.getElementById('map-status'), { childList: true, characterData: true, subtree: true });
  });
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
  await page.waitForTimeout(700);
  const said = await page.evaluate(() => window.said);
  assert.equal(said.length, 1, said.join(' | '));
  assert.match(said[0], /^Rim at 2030, 2000, radius 600: \d+ ships beyond \((no change|[+-]\d+)\)\.$/);
});

// WCAG's contrast ratio of two sRGB colours, one of them painted with
// opacity `alpha` over the other.
function contrast(fore, back, alpha = 1) {
  const rgb = (c) => {
    const h = c.replace('#', '');
    const full = h.length === 3 ? [...h].map((d) => d + d).join('') : h;
    return [0, 2, 4].map((i) => parseInt(full.slice(i, i + 2), 16) / 255);
  };
  const b = rgb(back), f = rgb(fore).map((v, i) => alpha * v + (1 - alpha) * b[i]);
  const lum = (c) => c.map((v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4)).reduce((s, v, i) => s + v * [0.2126, 0.7152, 0.0722][i], 0);
  const [hi, lo] = [lum(f), lum(b)].sort((p, q) => q - p);
  return (hi + 0.05) / (lo + 0.05);
}

test('every mark at least 3:1 against what is behind it, light and dark; races never share colour and shape', async () => {
  const { page } = current.session;
  await loadFiles(page, gameFiles(sampleGame(1)));
  await setRim(page, 2000, 2000, 1000);
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.waitForFunction((s) => window.rimview.map().look.background === (s === 'dark' ? '#15171a' : '#fff'), scheme);
    const { look, legend } = await page.evaluate(() => window.rimview.map());
    // What meets the ground: a full mark's edge, a hollow mark's ring; the
    // ships that stay are drawn with their opacity.
    for (const [style, outer, alpha] of [['staying', look.edge, Number(look.staying_opacity)], ['hollow', look.ring, 1], ['target', look.edge, 1]]) {
      for (const ground of [look.background, look.outside]) {
        const ratio = contrast(outer, ground, alpha);
        assert.ok(ratio >= 3, `${scheme}: ${style} mark ${outer} on ${ground}: ${ratio.toFixed(2)}`);
      }
    }
    // The picture's own lines and texts against the ground.
    assert.ok(contrast(look.rim, look.outside) >= 3 && contrast(look.label, look.background) >= 4.5 &&
              contrast(look.legend, look.background) >= 4.5, scheme);
    // The canvas is painted with this look.
    const corner = await page.evaluate(() => Array.from(document.getElementById('map-canvas').getContext('2d').getImageData(1, 1, 1, 1).data.slice(0, 3)));
    const want = look.background.replace('#', '');
    const full = want.length === 3 ? [...want].map((d) => d + d).join('') : want;
    assert.deepEqual(corner, [0, 2, 4].map((i) => parseInt(full.slice(i, i + 2), 16)), scheme);
    const races = legend.filter((l) => l.kind === 'mark' && /^race /.test(l.words)).map((l) => `${l.colour}/${l.shape}`);
    assert.equal(races.length, 11);
    assert.equal(new Set(races).size, races.length, races.join());
  }
});

// Layout rules, with a screenshot kept for people to look at.
async function shoot(page, name) {
  fs.mkdirSync(config.artifacts, { recursive: true });
  await page.screenshot({ path: path.join(config.artifacts, name), fullPage: true });
}
const axeOf = async (page) => {
  if (!(await page.evaluate(() => !!window.axe))) await page.addScriptTag({ content: fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8') });
  return page.evaluate(async () => (await window.axe.run(document)).violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')}`));
};

test('dark, 200 % and print: their layout rules; axe-core finds nothing in any state, light and dark', async () => {
  const { page } = current.session;
  const dir = sampleGame(4);
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    for (const width of [1280, 390]) {
      await page.setViewportSize({ width, height: width > 1000 ? 800 : 844 });
      assert.deepEqual(await axeOf(page), [], `${scheme}, ${width} px, empty`);
    }
  }
  await loadFiles(page, gameFiles(dir));
  await setRim(page, 2000, 2000, 1000);
  for (const [scheme, width] of [['light', 1920], ['dark', 1280], ['light', 390], ['dark', 390]]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.setViewportSize({ width, height: width > 1000 ? 900 : 844 });
    await setRim(page, 2000, 2000, 1000);
    assert.deepEqual(await axeOf(page), [], `${scheme}, ${width} px, loaded`);
    await page.getByLabel('Radius', { exact: true }).fill('-5');
    assert.deepEqual(await axeOf(page), [], `${scheme}, ${width} px, a refused field`);
  }
  // Dark: the page's ground follows the system.
  await page.setViewportSize({ width: 1280, height: 800 });
  await setRim(page, 2000, 2000, 1000);
  await page.emulateMedia({ colorScheme: 'dark' });
  const ground = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  assert.equal(ground, 'rgb(21, 23, 26)');
  await shoot(page, 'rimview-dark.png');
  // A failed load, dark.
  const bad = path.join(tempDir(), 'game');
  fs.mkdirSync(bad);
  fs.writeFileSync(path.join(bad, 'ship.hst'), Buffer.from('not a game'));
  fs.writeFileSync(path.join(bad, 'shipxy.hst'), Buffer.from('nor this'));
  await loadFiles(page, gameFiles(bad));
  assert.deepEqual(await axeOf(page), [], 'dark, a failed load');
  await page.emulateMedia({ colorScheme: 'light' });
  assert.deepEqual(await axeOf(page), [], 'light, a failed load');
  await loadFiles(page, gameFiles(dir));
  await setRim(page, 2000, 2000, 1000);

  // 200 %: a 1280 × 800 screen zoomed to 200 % is a 640 × 400 page of
  // twice the pixels. The map fills its pane; the labels thin out rather
  // than run together.
  const zoomed = await openPage({ deviceScaleFactor: 2, context: { viewport: { width: 640, height: 400 } } });
  try {
    const z = zoomed.page;
    await loadFiles(z, gameFiles(dir));
    await setRim(z, 2000, 2000, 1000);
    const m = await z.evaluate(() => window.rimview.map());
    const pane = await z.evaluate(() => document.getElementById('map').clientWidth);
    assert.equal(m.layout.width, pane);
    assert.ok(m.layout.plotW >= pane - 80, `the plot ${m.layout.plotW} px in a pane of ${pane}`);
    const xs = m.labels.x.map(([t]) => m.layout.left + m.layout.plotW / 2 + (t - m.layout.view.cx) * m.layout.s);
    const widest = Math.max(...m.labels.x.map(([, l]) => l.length)) * 11 * 0.62;
    for (let i = 1; i < xs.length; i++) assert.ok(xs[i] - xs[i - 1] >= widest, `x labels ${m.labels.x.map(([, l]) => l)} at ${xs}`);
    assert.ok(m.labels.x.length >= 2);
    await shoot(z, 'rimview-200.png');
    assert.deepEqual(await axeOf(z), [], '200 %');
    assert.deepEqual(zoomed.errors, []);
  } finally {
    await zoomed.browser.close();
  }

  // Print, on A4 (its width less the margins): the map first, whole and
  // undistorted, then the table without controls, its headers whole.
  await page.setViewportSize({ width: 718, height: 1000 });
  await page.emulateMedia({ media: 'print', colorScheme: 'light' });
  const printed = await page.evaluate(() => {
    const c = document.getElementById('map-canvas'), box = c.getBoundingClientRect();
    const visible = (sel) => Array.from(document.querySelectorAll(sel)).filter((e) => e.getClientRects().length > 0).length;
    const ths = Array.from(document.querySelectorAll('#ships th'));
    return {
      aspect: box.width / box.height, own: c.width / c.height, bottom: box.bottom + window.scrollY, width: box.width,
      buttons: visible('button:not(th button)'), inputs: visible('input'), cut: ths.filter((t) => t.scrollWidth > t.clientWidth + 1).map((t) => t.textContent),
      rowHeight: document.querySelector('#ships tbody tr').getBoundingClientRect().height,
    };
  });
  assert.ok(Math.abs(printed.aspect / printed.own - 1) < 0.01, `the map printed at ${printed.aspect}, drawn at ${printed.own}`);
  assert.ok(printed.bottom <= 1050 && printed.width >= 600, JSON.stringify(printed));
  assert.deepEqual([printed.buttons, printed.inputs, printed.cut], [0, 0, []], JSON.stringify(printed));
  assert.ok(printed.rowHeight <= 16, `rows of ${printed.rowHeight} px`);
  await shoot(page, 'rimview-print.png');
  const pdf = await page.pdf({ format: 'A4' });
  const pages = (pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
  console.log(`# print: ${pages} A4 pages for 429 ships`);
  assert.ok(pages >= 2 && pages <= 8, `${pages} pages`);
});

// A swipe on a touch screen, through the browser's own touch input.
async function swipe(page, from, to) {
  const cdp = await page.context().newCDPSession(page);
  const point = (p) => [{ x: p.x, y: p.y, id: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(from) });
  for (let k = 1; k <= 8; k++) {
    const p = { x: from.x + ((to.x - from.x) * k) / 8, y: from.y + ((to.y - from.y) * k) / 8 };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(p) });
    await page.waitForTimeout(16);
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  // Until the page rests: a fling scrolls on a while after the finger.
  let last = -1;
  for (let k = 0; k < 40; k++) {
    await page.waitForTimeout(100);
    const y = await page.evaluate(() => window.scrollY);
    if (y === last) break;
    last = y;
  }
}

test('on a phone: a swipe over the map scrolls the page, one on the rim drags it; no keyboard help; the caption fits', async () => {
  await current.session.browser.close();
  current.session = await openPage({ context: { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true } });
  const { page } = current.session;
  await loadFiles(page, gameFiles(sampleGame(3)));
  await setRim(page, 2000, 2000, 1000);
  const at = (x, y) => page.evaluate(([gx, gy]) => window.rimview.toPage(gx, gy), [x, y]);
  // A place of the map brought to the middle of the screen.
  const middle = async (x, y) => {
    const p = await at(x, y);
    await page.evaluate((dy) => window.scrollBy(0, dy), p.y - 422);
    await page.waitForTimeout(100);
    return at(x, y);
  };
  const centre = await middle(2000, 2300);
  const y0 = await page.evaluate(() => window.scrollY);
  await swipe(page, centre, { x: centre.x, y: centre.y - 250 });
  const y1 = await page.evaluate(() => window.scrollY);
  assert.ok(y1 - y0 > 100, `a swipe over the map scrolled ${y1 - y0} px`);
  assert.equal(await page.getByLabel('X', { exact: true }).inputValue(), '2000', 'a swipe is no click');
  // On the rim's band the swipe is the rim's: the page stays, the radius changes.
  const edge = await middle(3000, 2000);
  const y2 = await page.evaluate(() => window.scrollY);
  await swipe(page, edge, { x: edge.x - 60, y: edge.y - 40 });
  await rested(page);
  assert.equal(await page.evaluate(() => window.scrollY), y2, 'a drag of the rim scrolled the page');
  assert.ok(Number(await page.getByLabel('Radius', { exact: true }).inputValue()) < 1000, 'the rim was dragged');
  assert.equal(await page.locator('#map-help').isVisible(), false, 'the keyboard help on a phone');
  const caption = await page.locator('.caption-text').boundingBox();
  assert.ok(caption && caption.x >= 0 && caption.x + caption.width <= 390, JSON.stringify(caption));
  await shoot(page, 'rimview-phone.png');
});
