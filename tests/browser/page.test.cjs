// rimview.html in headless Chromium, opened from disk, against the native
// rimview and rimwrap of the same source: the table, the summary, the map
// and the downloads must be theirs byte for byte, the map drawn must be the
// picture's numbers, bad input must bring rimview's message and change
// nothing, and no request may leave the page.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const support = require('./support.cjs');
const {
  config, tempDir, run, sampleGame, openPage, pageEachTest, gameFiles, rimwrapOf, loadFiles, setRim, rested, tableOf,
  parseCsv, download,
} = support;


const current = pageEachTest(test);

// What the page must show for a folder and a rim, from the native rimview.
function nativeView(dir, rim) {
  const csv = run(config.rimview, ['list', dir, ...rim.map(String), '--csv']);
  assert.equal(csv.code, 0, csv.err);
  const table = run(config.rimview, ['list', dir, ...rim.map(String)]);
  const lines = parseCsv(csv.out);
  return { csv: csv.out, header: lines[0], rows: lines.slice(1), summary: table.out.trimEnd().split('\n').pop() };
}

function nativeMap(dir, rim, after) {
  const out = path.join(tempDir(), after ? 'after.svg' : 'before.svg');
  const r = run(config.rimview, ['map', dir, ...rim.map(String), '-o', out, ...(after ? ['--after'] : [])]);
  assert.equal(r.code, 0, r.err);
  return fs.readFileSync(out);
}

// What differs between the map drawn in the page and the picture `svg`:
// for every ship its tooltip (the SVG's title) and the ends of its way, as
// the canvas draws them from the module's numbers; the frame's ticks and
// labels; the legend's lines. Empty when the two are the same picture.
function drawnAgainst(page, svg) {
  return page.evaluate((svg) => {
    const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
    const m = window.rimview.map();
    const problems = [];
    const near = (text, value, within) => Math.abs(Number(text) - value) <= within;
    const index = new Map();
    for (let i = 0; i < m.ships.length / m.stride; i++) index.set(m.ships[i * m.stride + m.field.slot], i);
    const marked = doc.querySelectorAll('[id^="slot-"]');
    if (marked.length !== index.size) problems.push(`${marked.length} ships in the picture, ${index.size} drawn`);
    for (const el of marked) {
      const slot = Number(el.id.slice(5)), i = index.get(slot);
      if (i === undefined) {
        problems.push(`slot ${slot} not drawn`);
        continue;
      }
      const row = m.ships.slice(i * m.stride, (i + 1) * m.stride);
      const n = Object.fromEntries(Object.entries(m.field).map(([name, at]) => [name, row[at]]));
      const title = el.querySelector('title').textContent;
      if (title !== m.tooltips[i]) problems.push(`slot ${slot}: tooltip "${m.tooltips[i]}", title "${title}"`);
      const moving = el.getAttribute('class') === 'move';
      if (moving !== (n.beyond === 1)) problems.push(`slot ${slot}: moving ${n.beyond} drawn`);
      if (!moving) continue;
      const way = el.querySelector('line.way');
      const ends = ['x1', 'y1', 'x2', 'y2'].map((a) => way.getAttribute(a)).join(' ');
      if (ends !== [n.x, n.y, n.to_x, n.to_y].join(' ')) problems.push(`slot ${slot}: way ${ends}, drawn ${[n.x, n.y, n.to_x, n.to_y]}`);
      const out = el.querySelector('line.out');
      if (m.after !== (out === null)) problems.push(`slot ${slot}: the line to the rim`);
      if (out && !(near(out.getAttribute('x2'), n.exit_x, 0.0501) && near(out.getAttribute('y2'), n.exit_y, 0.0501)))
        problems.push(`slot ${slot}: to the rim at ${out.getAttribute('x2')}, ${out.getAttribute('y2')}, drawn ${n.exit_x}, ${n.exit_y}`);
    }
    const f = m.moduleFrame;
    const grid = Array.from(doc.querySelectorAll('g.grid line'));
    const xs = grid.filter((l) => l.getAttribute('x1') === l.getAttribute('x2')).map((l) => Number(l.getAttribute('x1')));
    const ys = grid.filter((l) => l.getAttribute('y1') === l.getAttribute('y2')).map((l) => Number(l.getAttribute('y1')));
    if (xs.join() !== f.xt.map(Math.round).join() || ys.join() !== f.yt.map(Math.round).join())
      problems.push(`ticks ${xs} / ${ys}, drawn ${f.xt} / ${f.yt}`);
    const labels = Array.from(doc.querySelectorAll('svg > g:not(.legend):not(.plot) text'), (t) => t.textContent);
    if (labels.join() !== [...f.xl, ...f.yl].join()) problems.push(`labels ${labels}, drawn ${[...f.xl, ...f.yl]}`);
    const legend = Array.from(doc.querySelectorAll('g.legend text'), (t) => t.textContent);
    const drawn = m.legend.filter((l) => l.kind !== 'gap').map((l) => l.words);
    if (legend.join('|') !== drawn.join('|')) problems.push(`legend ${legend.join('|')}, drawn ${drawn.join('|')}`);
    return problems;
  }, svg.toString('latin1'));
}

// The text of the alert about the files (`load`) or about the rim.
async function alertText(page, which = 'rim') {
  const alert = page.locator(which === 'load' ? '#load-alert' : '#alert');
  return (await alert.isVisible()) ? (await alert.textContent()).trim() : '';
}

// Writes the files of a case that rimview refuses into a folder of their
// own, loads them into the page and checks that the page's message holds
// what `rimview list` says of that folder (its last line, the folder left
// out) as its cause; returns the page's message.
async function loadRefusedFiles(page, c) {
  const dir = path.join(tempDir(), 'game');
  fs.mkdirSync(dir);
  for (const [name, bytes] of Object.entries(c.files)) fs.writeFileSync(path.join(dir, name), bytes);
  const native = run(config.rimview, ['list', dir, '2000', '2000', '1000']);
  assert.equal(native.code, 2, c.what);
  const message = native.err.trimEnd().split('\n').pop().replaceAll(dir + '/', '');
  await loadFiles(page, gameFiles(dir));
  const said = await alertText(page, 'load');
  assert.match(said, /^Not loaded: .* \(\d[\d,]* bytes, modified /, c.what);
  assert.ok(said.endsWith(`. They are not a game: ${message.replace(/^rimview: /, '')}.`), `${c.what}: ${said}`);
  return said;
}

test('the table, its summary, the CSV and both maps are rimview\'s own, rim after rim', async () => {
  const { page } = current.session;
  // Small steps too; 1200 to 1210 takes ships back inside the rim in both
  // games.
  const rims = [[2000, 2000, 1000], [2000, 2000, 1001], [1500, 2600, 700], [2000, 2000, 100], [2000, 2000, 103],
                [2003, 1998, 103], [2000, 2000, 1200], [2000, 2000, 1210], [2000, 2000, 0], [-32768, 32767, 32767]];
  for (const seed of [1, 5]) {
    const dir = sampleGame(seed);
    await loadFiles(page, gameFiles(dir));
    for (const rim of rims) {
      const what = `seed ${seed}, rim ${rim.join(' ')}`;
      await setRim(page, ...rim);
      const want = nativeView(dir, rim);
      assert.equal(await alertText(page), '', what);
      const shown = await tableOf(page);
      assert.deepEqual(shown.header, want.header, what);
      assert.deepEqual(shown.rows, want.rows, what);
      assert.equal(await page.locator('#summary').textContent(), want.summary, what);
      assert.equal((await download(page, 'Table (CSV)')).bytes.toString('latin1'), want.csv, what);

      const before = await download(page, 'Map (SVG)');
      assert.ok(before.bytes.equals(nativeMap(dir, rim, false)), `map before, ${what}`);
      // The map drawn is that picture: its ships, ways, ticks and legend.
      assert.deepEqual(await drawnAgainst(page, before.bytes), [], `map drawn before, ${what}`);
      await page.getByLabel('Show the map after the wrap').check();
      const after = await download(page, 'Map (SVG)');
      assert.equal(after.name, 'map-after.svg');
      assert.ok(after.bytes.equals(nativeMap(dir, rim, true)), `map after, ${what}`);
      assert.deepEqual(await drawnAgainst(page, after.bytes), [], `map drawn after, ${what}`);
      await page.getByLabel('Show the map after the wrap').uncheck();
    }
  }
  // A screenshot for people to look at, kept with the build.
  const dir = sampleGame(1);
  await loadFiles(page, gameFiles(dir));
  await setRim(page, 2000, 2000, 1000);
  fs.mkdirSync(config.artifacts, { recursive: true });
  const shot = path.join(config.artifacts, 'rimview-page.png');
  await page.screenshot({ path: shot, fullPage: true });
  assert.ok(fs.statSync(shot).size > 10000, 'screenshot written');
});

// A drag or held key changes the rim by a little, step after step, and
// ships cross it; the map drawn must be the picture each time, and its
// pixels must change where the ships are.
test('the map drawn is the picture, step after step of a wandering rim', async () => {
  const { page } = current.session;
  await loadFiles(page, gameFiles(sampleGame(3)));
  let seed = 7;
  const next = (n) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
  let [x, y, r] = [2000, 2000, 1100];
  const pixels = () => page.evaluate(() => document.getElementById('map-canvas').toDataURL());
  let last = await pixels(), changed = 0;
  const steps = 30;
  for (let step = 0; step < steps; step++) {
    if (step % 10 === 9) [x, y] = [x + next(41) - 20, y + next(41) - 20];
    else r = Math.max(0, r + next(31) - 15);
    await setRim(page, x, y, r);
    const svg = (await download(page, 'Map (SVG)')).bytes;
    assert.deepEqual(await drawnAgainst(page, svg), [], `step ${step}, rim ${x} ${y} ${r}`);
    const now = await pixels();
    changed += now !== last;
    last = now;
  }
  assert.ok(changed >= steps - 2, `the canvas changed at only ${changed} of ${steps} steps`);
});

test('files dropped onto the page are taken as a game, in any case of their names', async () => {
  const { page } = current.session;
  const dir = sampleGame(8);
  const files = [['Ship.Hst', 'ship.hst'], ['SHIPXY.HST', 'shipxy.hst'], ['notes.txt', null]].map(([name, from]) => ({
    name,
    base64: (from ? fs.readFileSync(path.join(dir, from)) : Buffer.from('not part of it')).toString('base64'),
  }));
  await setRim(page, 1900, 2100, 900);
  const before = await page.evaluate(() => document.body.dataset.loads || '0');
  await page.evaluate((list) => {
    const dt = new DataTransfer();
    for (const f of list) dt.items.add(new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name));
    document.getElementById('map').dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
  }, files);
  await page.waitForFunction((n) => (document.body.dataset.loads || '0') !== n, before);
  const want = nativeView(dir, [1900, 2100, 900]);
  assert.equal(await alertText(page, 'load'), '');
  assert.deepEqual((await tableOf(page)).rows, want.rows);
  assert.equal(await page.locator('#summary').textContent(), want.summary);
  assert.equal((await download(page, 'Wrapped Ship.Hst')).name, 'Ship.Hst');
});

// A game with upper-case names and bytes after slot 500 in both files,
// which rimwrap keeps.
function oddGame() {
  const dir = sampleGame(9);
  const ship = fs.readFileSync(path.join(dir, 'ship.hst'));
  const xy = fs.readFileSync(path.join(dir, 'shipxy.hst'));
  fs.rmSync(path.join(dir, 'ship.hst'));
  fs.rmSync(path.join(dir, 'shipxy.hst'));
  fs.writeFileSync(path.join(dir, 'SHIP.HST'), Buffer.concat([ship, Buffer.from('tail of ship.hst')]));
  fs.writeFileSync(path.join(dir, 'ShipXY.hst'), Buffer.concat([xy, Buffer.from([1, 2, 3])]));
  return dir;
}

test('the wrapped files are byte for byte the ones rimwrap leaves', async () => {
  const { page } = current.session;
  const games = [{ dir: sampleGame(3), ship: 'ship.hst', xy: 'shipxy.hst' }, { dir: oddGame(), ship: 'SHIP.HST', xy: 'ShipXY.hst' }];
  for (const g of games) {
    const original = gameFiles(g.dir).map((f) => [f, fs.readFileSync(f)]);
    await loadFiles(page, gameFiles(g.dir));
    for (const rim of [[2000, 2000, 1000], [2100, 1900, 300], [2000, 2000, 5000]]) {
      const what = `${g.ship}, rim ${rim.join(' ')}`;
      await setRim(page, ...rim);
      const copy = path.join(tempDir(), 'game');
      fs.cpSync(g.dir, copy, { recursive: true });
      const r = run(config.rimwrap, [copy, ...rim.map(String)]);
      assert.equal(r.code, 0, what);
      for (const [button, name] of [[`Wrapped ${g.ship}`, g.ship], [`Wrapped ${g.xy}`, g.xy], ['rimwrap.log', 'rimwrap.log']]) {
        const got = await download(page, button);
        assert.equal(got.name, name, what);
        const want = fs.readFileSync(path.join(copy, name));
        assert.ok(got.bytes.equals(want), `${name} differs from rimwrap's, ${what}`);
      }
    }
    // The page only reads: the files given to it are as they were.
    for (const [f, bytes] of original) assert.ok(fs.readFileSync(f).equals(bytes), f);
  }
  // And a rim that moves ships changes the files: the comparison sees moves.
  const moved = fs.readFileSync(path.join(games[0].dir, 'ship.hst'));
  await loadFiles(page, gameFiles(games[0].dir));
  await setRim(page, 2000, 2000, 1000);
  assert.ok(!(await download(page, 'Wrapped ship.hst')).bytes.equals(moved));
});

test('bad files and rims bring rimview\'s own message and change nothing else', async () => {
  const { page } = current.session;
  const good = sampleGame(2);
  await loadFiles(page, gameFiles(good));
  await setRim(page, 2000, 2000, 1000);
  const shown = async () => ({
    table: await tableOf(page),
    summary: await page.locator('#summary').textContent(),
    map: await page.evaluate(() => document.getElementById('map-canvas').toDataURL()),
    rim: [await page.getByLabel('X', { exact: true }).inputValue(), await page.getByLabel('Y', { exact: true }).inputValue()],
  });
  const before = await shown();
  const ship = fs.readFileSync(path.join(good, 'ship.hst'));
  const xy = fs.readFileSync(path.join(good, 'shipxy.hst'));
  const cases = [
    { what: 'ship.hst too short', files: { 'ship.hst': ship.subarray(0, 1000), 'shipxy.hst': xy } },
    { what: 'shipxy.hst one byte short', files: { 'ship.hst': ship, 'shipxy.hst': xy.subarray(0, 3999) } },
    { what: 'ship.hst one byte short', files: { 'ship.hst': ship.subarray(0, ship.length - 1), 'shipxy.hst': xy } },
    { what: 'a file of another kind', files: { 'ship.hst': Buffer.from('<html>not a game</html>\n'), 'shipxy.hst': xy } },
  ];
  for (const c of cases) {
    await loadRefusedFiles(page, c);
    assert.deepEqual(await shown(), before, `${c.what} changed the page`);
  }
  // Files the page does not take as a game's, in its own words: no file of
  // a game, or one file of the two (which waits for the other).
  const dir = tempDir();
  const write = (name, bytes) => (fs.writeFileSync(path.join(dir, name), bytes), path.join(dir, name));
  const pageCases = [
    { what: 'other files only', files: [write('notes.txt', 'hello'), write('ship.hst.bak', ship)],
      alert: /^Not read: "notes\.txt" and "ship\.hst\.bak" are not ship\.hst or shipxy\.hst, the two files of a game\./ },
    { what: 'only ship.hst', files: [write('ship.hst', ship)], held: /Still needed: shipxy\.hst of the same game/ },
    { what: 'only shipxy.hst', files: [write('SHIPXY.HST', xy)], held: /Still needed: ship\.hst of the same game/ },
  ];
  for (const c of pageCases) {
    await loadFiles(page, c.files);
    if (c.alert) assert.match(await alertText(page, 'load'), c.alert, c.what);
    if (c.held) assert.match(await page.locator('#held').textContent(), c.held, c.what);
    assert.deepEqual(await shown(), before, `${c.what} changed the page`);
    await loadFiles(page, [write('notes.txt', 'hello')]);  // no partial choice left over
  }
  const rims = [['2000', '2000', '-5'], ['40000', '2000', '1000'], ['2000', '', '1000'], ['2000', '2000', '1e3']];
  for (const rim of rims) {
    const native = run(config.rimview, ['list', good, ...rim]);
    assert.equal(native.code, 1, rim.join(' '));
    await setRim(page, 2000, 2000, 1000);
    await page.getByLabel('X', { exact: true }).fill(rim[0]);
    await page.getByLabel('Y', { exact: true }).fill(rim[1]);
    await page.getByLabel('Radius', { exact: true }).fill(rim[2]);
    // The fields hold the text typed, which rimview is asked about.
    const held = await page.evaluate(() => ['x', 'y', 'radius'].map((id) => document.getElementById(id).value));
    const asked = run(config.rimview, ['list', good, ...held]);
    assert.equal(await alertText(page), asked.err.split('\n')[0], rim.join(' '));
    const now = await shown();
    assert.deepEqual([now.table, now.summary, now.map], [before.table, before.summary, before.map], rim.join(' '));
  }
  await setRim(page, 2000, 2000, 1000);
  assert.equal(await alertText(page), '', 'a good rim clears the alert');
});

test('sorting by a column and showing only the ships beyond the rim', async () => {
  const { page } = current.session;
  const dir = sampleGame(4);
  await loadFiles(page, gameFiles(dir));
  await setRim(page, 2000, 2000, 1000);
  const want = nativeView(dir, [2000, 2000, 1000]);
  const col = (name) => want.header.indexOf(name);
  const byNumber = (c, down) => (a, b) => (down ? -1 : 1) * (Number(a[c] === '' ? -Infinity : a[c]) - Number(b[c] === '' ? -Infinity : b[c])) || (down ? -1 : 1) * (a[0] - b[0]);
  const sortButton = (name) => page.getByRole('columnheader').getByRole('button', { name, exact: true });

  await sortButton('x').click();
  assert.deepEqual((await tableOf(page)).rows, want.rows.slice().sort(byNumber(col('x'), false)));
  assert.equal(await page.locator('th[data-column="x"]').getAttribute('aria-sort'), 'ascending');
  await sortButton('x').click();
  assert.deepEqual((await tableOf(page)).rows, want.rows.slice().sort(byNumber(col('x'), true)));
  assert.equal(await page.locator('th[data-column="x"]').getAttribute('aria-sort'), 'descending');
  await sortButton('name').click();
  const names = (await tableOf(page)).rows.map((r) => r[col('name')]);
  assert.deepEqual(names, names.slice().sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)));
  await sortButton('distance').click();

  await page.getByLabel('Only ships beyond the rim').check();
  const beyond = want.rows.filter((r) => r[col('beyond')] === '1').sort(byNumber(col('distance'), false));
  assert.ok(beyond.length > 20);
  assert.deepEqual((await tableOf(page)).rows, beyond);
  // A new rim keeps the filter and the order, with the new rows.
  await setRim(page, 2000, 2000, 800);
  const wider = nativeView(dir, [2000, 2000, 800]);
  assert.deepEqual((await tableOf(page)).rows,
                   wider.rows.filter((r) => r[col('beyond')] === '1').sort(byNumber(col('distance'), false)));
  await page.getByLabel('Only ships beyond the rim').uncheck();
  assert.equal((await tableOf(page)).rows.length, wider.rows.length);

  // A click on a row follows its ship on the map, through changes of the rim.
  const slot = beyond[0][0];
  // The ship the map follows, and the rows marked so.
  const followed = () => page.evaluate(() => {
    const m = window.rimview.map();
    const rows = Array.from(document.querySelectorAll('#ships tbody tr.followed'), (tr) => 'row ' + tr.cells[0].textContent);
    return [...(m.followed === null ? [] : [`slot-${m.followed}`]), ...rows];
  });
  await page.locator('#ships tbody tr').filter({ has: page.locator('td:first-child', { hasText: new RegExp(`^${slot}$`) }) }).click();
  assert.deepEqual(await followed(), [`slot-${slot}`, `row ${slot}`]);
  await setRim(page, 2000, 2000, 700);
  assert.deepEqual(await followed(), [`slot-${slot}`, `row ${slot}`]);
  await page.locator('#ships tbody tr.followed').click();
  assert.deepEqual(await followed(), []);
});

test('the rim set on the map: a click puts the centre, a drag the radius, keys both', async () => {
  const { page } = current.session;
  const dir = sampleGame(6);
  await loadFiles(page, gameFiles(dir));
  await setRim(page, 2000, 2000, 1000);
  // The page point of a game point, through the map's own transform.
  const toPage = (x, y) => page.evaluate(([gx, gy]) => window.rimview.toPage(gx, gy), [x, y]);
  const rimNow = async () => Promise.all(['X', 'Y', 'Radius'].map(async (l) => Number(await page.getByLabel(l, { exact: true }).inputValue())));
  const agrees = async (what) => {
    await rested(page);
    const rim = await rimNow();
    const want = nativeView(dir, rim);
    assert.deepEqual((await tableOf(page)).rows, want.rows, what);
    assert.equal(await page.locator('#summary').textContent(), want.summary, what);
    return rim;
  };

  const click = await toPage(2500, 1500);
  await page.mouse.click(click.x, click.y);
  let [x, y, r] = await agrees('after a click');
  assert.ok(Math.abs(x - 2500) <= click.perPixel && Math.abs(y - 1500) <= click.perPixel, `centre ${x} ${y}`);
  assert.equal(r, 1000);

  const edge = await toPage(x + r, y);
  await page.mouse.move(edge.x, edge.y);
  await page.mouse.down();
  const target = await toPage(x + r + 300, y);
  await page.mouse.move(target.x, target.y, { steps: 5 });
  await page.mouse.up();
  const dragged = await agrees('after a drag');
  assert.deepEqual(dragged.slice(0, 2), [x, y], 'a drag of the rim keeps the centre');
  assert.ok(Math.abs(dragged[2] - 1300) <= 2 * target.perPixel, `radius ${dragged[2]}`);

  await page.getByRole('application', { name: 'Map of the ships and the rim' }).focus();
  const keys = [['ArrowLeft', [-10, 0, 0]], ['Shift+ArrowUp', [0, 100, 0]], ['+', [0, 0, 10]], ['PageDown', [0, 0, -10]],
                ['Shift+-', [0, 0, -100]]];
  for (const [key, d] of keys) {
    const old = await rimNow();
    await page.keyboard.press(key);
    const now = await agrees(key);
    assert.deepEqual(now, old.map((v, i) => v + d[i]), key);
  }
});

// The files of the fuzzers' corpora, as they are and spread over whole
// files, as ship.hst and shipxy.hst: the page shows what rimview shows of
// them, a game or its message, and never fails or hangs; and whatever
// rimview check calls a problem is not offered wrapped.
test('the page takes any bytes and never fails; what check calls a problem is never offered wrapped', async () => {
  const { page } = current.session;
  const corpus = path.join(__dirname, '..', '..', 'fuzz', 'corpus');
  const inputs = fs.readdirSync(corpus).flatMap((d) => fs.readdirSync(path.join(corpus, d)).map((f) => path.join(corpus, d, f)));
  assert.ok(inputs.length > 5);
  const spread = (bytes, n) => {
    const out = Buffer.alloc(n);
    for (let i = 0; bytes.length && i < n; i++) out[i] = bytes[i % bytes.length];
    return out;
  };
  for (const input of inputs) {
    const bytes = fs.readFileSync(input);
    const variants = [[bytes, bytes], [spread(bytes, 53502 + (bytes.length % 5)), spread(bytes.reverse(), 4000)],
                      [spread(bytes, 53501), spread(bytes, 4000)]];
    for (const [ship, xy] of variants) {
      const dir = path.join(tempDir(), 'game');
      fs.mkdirSync(dir);
      fs.writeFileSync(path.join(dir, 'ship.hst'), ship);
      fs.writeFileSync(path.join(dir, 'shipxy.hst'), xy);
      const what = `${path.basename(input)}, ${ship.length} and ${xy.length} bytes`;
      const native = run(config.rimview, ['list', dir, '-1234', '777', '300']);
      await setRim(page, -1234, 777, 300);
      const alertBefore = await alertText(page, 'load');
      await loadFiles(page, gameFiles(dir));
      if (native.code === 0) {
        assert.equal(await alertText(page, 'load'), '', what);
        assert.equal(await page.locator('#summary').textContent(), native.out.trimEnd().split('\n').pop(), what);
        const check = nativeCheck(dir, [-1234, 777, 300]);
        if (check) {
          const off = await page.getByRole('button', { name: 'Download wrapped game' }).isDisabled();
          assert.equal(off, check.code !== 0, `${what}: check's exit code ${check.code}, the wrapped game ${off ? 'off' : 'on'}`);
        }
      } else {
        assert.equal(native.code, 2, what);
        const said = await alertText(page, 'load');
        const cause = native.err.trimEnd().split('\n').pop().replaceAll(dir + '/', '').replace(/^rimview: /, '');
        assert.ok(said.endsWith(`They are not a game: ${cause}.`), `${what}: ${said}`);
      }
      assert.equal(await page.evaluate(() => 6 * 7), 42, `the page answers after ${what} (alert was "${alertBefore}")`);
    }
  }
});

test('the page forbids itself the network', async () => {
  const { page, errors } = current.session;
  const html = fs.readFileSync(config.page, 'utf8');
  const csp = html.match(/<meta http-equiv="Content-Security-Policy" content="([^"]*)"/);
  assert.ok(csp, 'a Content-Security-Policy in the page');
  for (const rule of ["default-src 'none'", "connect-src 'none'", "form-action 'none'"]) assert.ok(csp[1].includes(rule), rule);
  assert.ok(!/<script[^>]+src=|<link[^>]+href=/i.test(html), 'nothing loaded from elsewhere');
  const tried = await page.evaluate(async () => {
    try {
      await fetch('http://127.0.0.1:9/');
      return 'fetched';
    } catch (e) {
      return 'refused';
    }
  });
  assert.equal(tried, 'refused');
  // The refusal is the page's own policy at work, reported on its console.
  assert.ok(errors.some((e) => /Content Security Policy/.test(e)), errors.join('\n'));
  errors.length = 0;
});

test('on a phone the map takes the width, on a wide screen it stays in view beside the table; every cell holds its text', async () => {
  const { page } = current.session;
  await loadFiles(page, gameFiles(sampleGame(4)));
  await setRim(page, 2000, 2000, 1200);
  for (const [width, height] of [[390, 844], [1280, 800], [1400, 1000], [1920, 1080]]) {
    await page.setViewportSize({ width, height });
    await page.evaluate(() => window.scrollTo(0, 0));
    const map = await page.locator('#map').boundingBox();
    const table = await page.locator('.table-scroll').boundingBox();
    if (width < 760) {
      assert.ok(map.width >= width - 40, `at ${width} pixels the map is ${map.width} pixels wide`);
    } else {
      assert.ok(map.width >= width * 0.4 && map.x > table.x + table.width - 1, `at ${width} pixels: map ${JSON.stringify(map)}, table ${JSON.stringify(table)}`);
      assert.ok(map.y + map.height <= height, `at ${width} pixels the map ends at ${map.y + map.height}`);
      // The page scrolled down the table: the map stays in view.
      await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
      const still = await page.locator('#map').boundingBox();
      assert.ok(still.y >= 0 && still.y + still.height <= height, `at ${width} pixels, scrolled: ${JSON.stringify(still)}`);
      await page.evaluate(() => window.scrollTo(0, 0));
    }
    // No text of the header or of the first rows is wider than its cell.
    const overflowing = await page.evaluate(() => {
      const t = document.getElementById('ships');
      const rows = [t.tHead.rows[0], ...Array.from(t.tBodies[0].rows).slice(0, 20)];
      return rows.flatMap((row) => Array.from(row.cells).filter((c) => c.scrollWidth > c.clientWidth + 1).map((c) => c.textContent));
    });
    assert.deepEqual(overflowing, [], `at ${width} pixels`);
  }
});

// The six downloads (the wrapped game, its three files one at a time, the
// map and the table): whether each is off, and what the page says of them.
const downloadsState = (page) => page.evaluate(() => ({
  off: Array.from(document.querySelectorAll('.downloads button'), (b) => b.disabled),
  said: document.getElementById('downloads-state').textContent,
  live: document.getElementById('downloads-state').getAttribute('aria-live'),
}));
const allOn = Array(6).fill(false), allOff = Array(6).fill(true);


test('a rim field that rimview refuses turns the downloads off and says why; they are for the rim shown', async () => {
  const { page } = current.session;
  const dir = sampleGame(2);
  await loadFiles(page, gameFiles(dir));
  await setRim(page, 2000, 2000, 1000);
  let st = await downloadsState(page);
  assert.deepEqual(st.off, allOn);
  assert.equal(st.live, 'polite', 'the state of the downloads is announced');
  const shownRows = nativeView(dir, [2000, 2000, 1000]).rows;
  for (const [field, value] of [['Radius', ''], ['Radius', '-5'], ['Radius', '1e3'], ['Radius', '40000'], ['X', ''],
                                ['Y', '99999']]) {
    const what = `${field} "${value}"`;
    await setRim(page, 2000, 2000, 1000);
    await page.getByLabel(field, { exact: true }).fill(value);
    await rested(page);
    const held = await page.evaluate(() => ['x', 'y', 'radius'].map((id) => document.getElementById(id).value));
    const asked = run(config.rimview, ['list', dir, ...held]);
    assert.equal(asked.code, 1, what);
    const message = asked.err.split('\n')[0];
    assert.equal(await alertText(page), message, what);
    st = await downloadsState(page);
    assert.deepEqual(st.off, allOff, what);
    assert.ok(st.said.includes(message.replace(/^rimview: /, '')), `${what}: "${st.said}"`);
    // The table still shows the rim shown before, which the downloads are for.
    assert.deepEqual((await tableOf(page)).rows, shownRows, what);
  }
  // A good rim again: the downloads on, and rimwrap's with that rim.
  await setRim(page, 2100, 1900, 700);
  st = await downloadsState(page);
  assert.deepEqual(st.off, allOn);
  assert.match(st.said, /rim shown/);
  const want = rimwrapOf(dir, [2100, 1900, 700]);
  for (const name of ['ship.hst', 'shipxy.hst', 'rimwrap.log'])
    assert.ok((await download(page, name === 'rimwrap.log' ? name : `Wrapped ${name}`)).bytes.equals(want(name)), name);
  // A rim set on the map is the one the downloads are for.
  await page.getByRole('application', { name: 'Map of the ships and the rim' }).focus();
  await page.keyboard.press('Shift+ArrowRight');
  await rested(page);
  const moved = rimwrapOf(dir, [2200, 1900, 700]);
  assert.ok((await download(page, 'Wrapped ship.hst')).bytes.equals(moved('ship.hst')));
  // Another game loaded while a field is refused: nothing of either game
  // on show, the downloads off, until the rim is good again.
  await page.getByLabel('Radius', { exact: true }).fill('');
  const other = sampleGame(9);
  await loadFiles(page, gameFiles(other));
  assert.equal((await tableOf(page)).rows.length, 0);
  assert.equal(await page.locator('#map-canvas').isVisible(), false);
  assert.deepEqual((await downloadsState(page)).off, allOff);
  await page.getByLabel('Radius', { exact: true }).fill('700');
  await rested(page);
  assert.deepEqual((await tableOf(page)).rows, nativeView(other, [2200, 1900, 700]).rows);
  assert.deepEqual((await downloadsState(page)).off, allOn);
});

test('the same files chosen again after they changed on disk are read anew, and the page names what it holds', async () => {
  const { page } = current.session;
  const dir = sampleGame(3);
  const files = [path.join(dir, 'ship.hst'), path.join(dir, 'shipxy.hst')];
  const first = new Date(2021, 2, 4, 5, 6, 7);
  for (const f of files) fs.utimesSync(f, first, first);
  await loadFiles(page, files);
  await setRim(page, 2000, 2000, 1000);
  const held = () => page.locator('#held').textContent();
  assert.match(await held(), /ship\.hst \(53,502 bytes, modified 2021-03-04 05:06:07\), shipxy\.hst \(4,000 bytes, modified 2021-03-04 05:06:07\)/);
  assert.equal(await page.getByLabel('Game files').inputValue(), '', 'the input is emptied once its files are read');
  const before = (await tableOf(page)).rows;
  // The game changes on disk (a turn wrapped with another rim), and the
  // same two files are chosen again.
  assert.equal(run(config.rimwrap, [dir, '2000', '2000', '600']).code, 0);
  const second = new Date(2022, 7, 9, 10, 11, 12);
  for (const f of files) fs.utimesSync(f, second, second);
  await loadFiles(page, files);
  await rested(page);
  const want = nativeView(dir, [2000, 2000, 1000]);
  const now = (await tableOf(page)).rows;
  assert.notDeepEqual(now, before, 'the game changed');
  assert.deepEqual(now, want.rows);
  assert.match(await held(), /modified 2022-08-09 10:11:12/);
  const wrapped = rimwrapOf(dir, [2000, 2000, 1000]);
  assert.ok((await download(page, 'Wrapped ship.hst')).bytes.equals(wrapped('ship.hst')));
});

test('a failed load over a good game: its message stays, the old game under a banner that names it, downloads off', async () => {
  const { page } = current.session;
  const good = sampleGame(2);
  await loadFiles(page, gameFiles(good));
  await setRim(page, 2000, 2000, 1000);
  const ship = fs.readFileSync(path.join(good, 'ship.hst'));
  const xy = fs.readFileSync(path.join(good, 'shipxy.hst'));
  const cases = [
    { what: 'a short ship.hst', files: { 'ship.hst': ship.subarray(0, 5000), 'shipxy.hst': xy } },
    { what: 'an empty shipxy.hst', files: { 'ship.hst': ship, 'shipxy.hst': Buffer.alloc(0) } },
    { what: 'the two swapped', files: { 'ship.hst': xy, 'shipxy.hst': ship } },
    { what: 'a text file', files: { 'ship.hst': Buffer.from('turn 12 notes\n'), 'shipxy.hst': xy } },
  ];
  for (const c of cases) {
    const message = await loadRefusedFiles(page, c);
    const banner = page.locator('#held');
    assert.equal(await banner.getAttribute('class'), 'held banner', c.what);
    assert.match(await banner.textContent(), /Still shown: the game of ship\.hst \(53,502 bytes, .*shipxy\.hst \(4,000 bytes/, c.what);
    assert.deepEqual((await downloadsState(page)).off, allOff, c.what);
    assert.equal(await page.getByLabel('Game files').inputValue(), '', c.what);
    // A change of the rim keeps the message, the banner and the downloads off.
    await setRim(page, 2000, 2000, 900 + cases.indexOf(c));
    assert.equal(await alertText(page, 'load'), message, `${c.what}, after a rim change`);
    assert.deepEqual((await downloadsState(page)).off, allOff, `${c.what}, after a rim change`);
  }
  // The next good load ends it all.
  await loadFiles(page, gameFiles(good));
  assert.equal(await alertText(page, 'load'), '');
  assert.equal(await page.locator('#held').getAttribute('class'), 'held');
  assert.deepEqual((await downloadsState(page)).off, allOn);
});

test('files chosen or dropped before the module has started are taken once it has', async () => {
  const dir = sampleGame(5);
  const want = nativeView(dir, [2000, 2000, 1000]);
  // The module's start held back until the test lets it go.
  const held = () => {
    const real = WebAssembly.instantiate;
    let release;
    const gate = new Promise((resolve) => (release = resolve));
    window.releaseModule = release;
    WebAssembly.instantiate = (...args) => gate.then(() => real.apply(WebAssembly, args));
  };
  for (const how of ['chosen', 'dropped']) {
    const early = await openPage({ initScript: held, ready: false });
    try {
      const { page } = early;
      await page.waitForTimeout(300);
      assert.equal(await page.evaluate(() => document.body.dataset.ready), undefined, 'the module waits');
      if (how === 'chosen') {
        await page.getByLabel('Game files').setInputFiles(gameFiles(dir));
      } else {
        const files = gameFiles(dir).map((f) => ({ name: path.basename(f), base64: fs.readFileSync(f).toString('base64') }));
        await page.evaluate((list) => {
          const dt = new DataTransfer();
          for (const f of list) dt.items.add(new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name));
          document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
        }, files);
      }
      assert.match(await page.locator('#held').textContent(), /^Starting: ship\.hst, shipxy\.hst will be read/, how);
      await page.evaluate(() => window.releaseModule());
      await page.waitForFunction(() => document.body.dataset.loads === '1');
      await rested(page);
      assert.deepEqual((await tableOf(page)).rows, want.rows, how);
      assert.equal(await page.locator('#summary').textContent(), want.summary, how);
      assert.deepEqual(early.errors, [], how);
    } finally {
      await early.browser.close();
    }
  }
});

test('the rim\'s band: the cursor shows it, a press just off it is no click, a press that moves is no click', async () => {
  const { page } = current.session;
  await loadFiles(page, gameFiles(sampleGame(6)));
  await setRim(page, 2000, 2000, 1000);
  const toPage = (x, y) => page.evaluate(([gx, gy]) => window.rimview.toPage(gx, gy), [x, y]);
  const cursor = () => page.evaluate(() => getComputedStyle(document.getElementById('map-canvas')).cursor);
  const fields = () => page.evaluate(() => ['x', 'y', 'radius'].map((id) => document.getElementById(id).value).join(' '));
  const edge = await toPage(3000, 2000);
  const cases = [[0, 'grab'], [6, 'grab'], [-6, 'grab'], [11, 'default'], [-11, 'default'], [17, 'default'], [30, 'crosshair']];
  for (const [off, want] of cases) {
    await page.mouse.move(edge.x + off, edge.y);
    assert.equal(await cursor(), want, `${off} px off the rim`);
  }
  // Near misses, inside and outside the rim: nothing moves.
  for (const off of [-15, -10, 10, 15]) {
    await page.mouse.click(edge.x + off, edge.y);
    await rested(page);
    assert.equal(await fields(), '2000 2000 1000', `a press ${off} px off the rim`);
  }
  // A press far from the rim that moves before it is let go pans the map,
  // and Fit brings the whole frame back.
  const home = await toPage(2300, 1800);
  let inside = home;
  await page.mouse.move(inside.x, inside.y);
  await page.mouse.down();
  await page.mouse.move(inside.x + 40, inside.y + 10, { steps: 4 });
  await page.mouse.up();
  await rested(page);
  assert.equal(await fields(), '2000 2000 1000', 'a press that moved');
  const movedTo = await toPage(2300, 1800);
  assert.ok(Math.abs(movedTo.x - inside.x - 40) <= 1 && Math.abs(movedTo.y - inside.y - 10) <= 1, 'the map panned with it');
  await page.getByRole('button', { name: 'Fit' }).click();
  inside = await toPage(2300, 1800);
  assert.ok(Math.abs(inside.x - home.x) <= 1 && Math.abs(inside.y - home.y) <= 1, 'Fit brings the whole frame back');
  assert.equal(await page.evaluate(() => window.rimview.map().zoom), null, 'Fit');
  // The band itself drags, the cursor grabbing meanwhile; a plain click
  // elsewhere puts the centre.
  await page.mouse.move(edge.x + 5, edge.y);
  await page.mouse.down();
  await page.mouse.move(edge.x + 40, edge.y, { steps: 3 });
  assert.equal(await cursor(), 'grabbing');
  await page.mouse.up();
  await rested(page);
  const [, , r] = (await fields()).split(' ').map(Number);
  assert.ok(Math.abs(r - (1000 + 40 * edge.perPixel)) <= 2 * edge.perPixel, `radius ${r}`);
  await page.mouse.click(inside.x, inside.y);
  await rested(page);
  const [x, y] = (await fields()).split(' ').map(Number);
  assert.ok(Math.abs(x - 2300) <= edge.perPixel && Math.abs(y - 1800) <= edge.perPixel, `centre ${x} ${y}`);
});

test('the pointer on a ship shows its tooltip, the SVG\'s title', async () => {
  const { page } = current.session;
  const dir = sampleGame(4);
  await loadFiles(page, gameFiles(dir));
  await setRim(page, 2000, 2000, 1000);
  const svg = nativeMap(dir, [2000, 2000, 1000], false).toString('latin1');
  const m = await page.evaluate(() => window.rimview.map());
  const ships = Array.from({ length: m.ships.length / m.stride }, (_, i) => m.ships.slice(i * m.stride, (i + 1) * m.stride));
  const titles = await page.evaluate((svg) => {
    const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
    return Object.fromEntries(Array.from(doc.querySelectorAll('[id^="slot-"]'), (el) => [el.id.slice(5), el.querySelector('title').textContent]));
  }, svg);
  // A ship far from the others of each kind: none other within 40 units.
  const alone = (n) => ships.every((o) => o === n || Math.hypot(o[1] - n[1], o[2] - n[2]) > 40 && Math.hypot(o[3] - n[1], o[4] - n[2]) > 40);
  const picks = [ships.find((n) => n[9] === 0 && alone(n)), ships.find((n) => n[9] === 1 && alone(n))];
  for (const n of picks) {
    assert.ok(n, 'a ship on its own');
    const at = await page.evaluate(([x, y]) => window.rimview.toPage(x, y), [n[1], n[2]]);
    await page.mouse.move(at.x + 1, at.y);
    const tip = page.locator('#tip');
    await tip.waitFor({ state: 'visible' });
    assert.equal(await tip.textContent(), titles[String(n[0])], `slot ${n[0]}`);
  }
  await page.mouse.move(1, 1);
  assert.equal(await page.locator('#tip').isVisible(), false);
});

test('keyboard: every row reached and followed, the map named, its keys step through the ships beyond the rim', async () => {
  const { page } = current.session;
  const dir = sampleGame(7);
  await loadFiles(page, gameFiles(dir));
  await setRim(page, 2000, 2000, 1000);
  const want = nativeView(dir, [2000, 2000, 1000]);
  const focusedSlot = () => page.evaluate(() => {
    const el = document.activeElement;
    return el && el.localName === 'tr' ? el.cells[0].textContent : null;
  });
  const followed = () => page.evaluate(() => window.rimview.map().followed);
  // Tab from the filter reaches the rows, one stop for the whole body.
  await page.getByLabel('Only ships beyond the rim').focus();
  let presses = 0;
  while ((await focusedSlot()) === null && presses < 30) await page.keyboard.press('Tab'), presses++;
  assert.equal(await focusedSlot(), want.rows[0][0], 'Tab reaches the first row');
  await page.keyboard.press('Tab');
  assert.equal(await focusedSlot(), null, 'the rows are one stop of Tab');
  await page.keyboard.press('Shift+Tab');
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
  assert.equal(await focusedSlot(), want.rows[3][0]);
  await page.keyboard.press('Enter');
  assert.equal(await followed(), want.rows[3][0]);
  assert.equal(await page.locator('#ships tbody tr[aria-current="true"] td').first().textContent(), want.rows[3][0]);
  await page.keyboard.press('End');
  assert.equal(await focusedSlot(), want.rows.at(-1)[0], 'End reaches the last row');
  await page.keyboard.press(' ');
  assert.equal(await followed(), want.rows.at(-1)[0]);
  await page.keyboard.press(' ');
  assert.equal(await followed(), null);

  // The map: a named widget described by the summary; N and P step through
  // the ships beyond the rim, saying each one's tooltip; Enter follows it.
  const map = page.getByRole('application', { name: 'Map of the ships and the rim' });
  assert.equal(await map.count(), 1);
  const described = await map.getAttribute('aria-describedby');
  assert.ok(described.split(' ').includes('summary'), described);
  const svg = nativeMap(dir, [2000, 2000, 1000], false).toString('latin1');
  const titles = await page.evaluate((svg) => {
    const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
    return Array.from(doc.querySelectorAll('g.move'), (el) => [el.id.slice(5), el.querySelector('title').textContent]);
  }, svg);
  assert.ok(titles.length > 3);
  await map.focus();
  const said = () => page.locator('#map-status').textContent();
  assert.equal(await page.locator('#map-status').getAttribute('aria-live'), 'polite');
  for (const [key, at] of [['n', 0], ['n', 1], ['n', 2], ['p', 1], ['p', 0], ['p', titles.length - 1]]) {
    await page.keyboard.press(key);
    assert.equal(await said(), titles[at][1], `${key} to ship ${at}`);
    assert.equal(await page.locator('#tip').textContent(), titles[at][1]);
  }
  await page.keyboard.press('Enter');
  assert.equal(await followed(), titles.at(-1)[0]);
  assert.equal(await said(), `Following slot ${titles.at(-1)[0]}.`);
});

test('a followed ship ends with its game', async () => {
  const { page } = current.session;
  await loadFiles(page, gameFiles(sampleGame(1)));
  await setRim(page, 2000, 2000, 1000);
  const row = page.locator('#ships tbody tr').nth(5);
  const slot = await row.locator('td').first().textContent();
  await row.click();
  assert.equal(await page.evaluate(() => window.rimview.map().followed), slot);
  await loadFiles(page, gameFiles(sampleGame(2)));
  await rested(page);
  assert.equal(await page.evaluate(() => window.rimview.map().followed), null);
  assert.equal(await page.locator('#ships tbody tr.followed, #ships tbody tr[aria-current]').count(), 0);
});

test('the map\'s frame stays while a number is typed, and follows the rim once it is in', async () => {
  const { page } = current.session;
  await loadFiles(page, gameFiles(sampleGame(3)));
  await setRim(page, 2000, 2000, 1000);
  await page.getByLabel('X', { exact: true }).press('Enter');
  const frames = () => page.evaluate(() => {
    const m = window.rimview.map();
    return { drawn: JSON.stringify(m.frame), own: JSON.stringify(m.moduleFrame) };
  });
  const start = await frames();
  assert.equal(start.drawn, start.own);
  const x = page.getByLabel('X', { exact: true });
  await x.selectText();
  let differed = 0;
  for (const digit of '9000') {
    await x.press(digit);
    const now = await frames();
    assert.equal(now.drawn, start.drawn, `the frame moved at "${await x.inputValue()}"`);
    differed += now.own !== start.own;
  }
  assert.ok(differed > 0, 'the rims typed have frames of their own');
  await x.press('Enter');
  const done = await frames();
  assert.equal(done.drawn, done.own, 'the frame of the rim typed, once it is in');
  assert.notEqual(done.drawn, start.drawn);
});

test('a narrow screen: the legend below the map with text of 11 CSS pixels and more, the table\'s header in view', async () => {
  const { page } = current.session;
  await loadFiles(page, gameFiles(sampleGame(4)));
  await setRim(page, 2000, 2000, 1000);
  for (const [width, height] of [[390, 844], [1400, 1000]]) {
    await page.setViewportSize({ width, height });
    await page.waitForFunction(() => window.rimview.map().layout.width === document.getElementById('map').clientWidth);
    const { layout } = await page.evaluate(() => window.rimview.map());
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('map-canvas');
      return { pixels: c.width, css: c.getBoundingClientRect().width, ratio: devicePixelRatio };
    });
    // Drawn at the device's pixels, unscaled: a CSS pixel of text is one.
    assert.ok(Math.abs(canvas.pixels / canvas.ratio - canvas.css) <= 1, JSON.stringify(canvas));
    assert.ok(layout.labelPx >= 11 && layout.legendPx >= 11, JSON.stringify(layout));
    if (width < 640) assert.equal(layout.wide, false);
    if (layout.wide) assert.ok(layout.legend.x > layout.left + layout.plotW, 'the legend beside the plot');
    else assert.ok(layout.legend.y > layout.top + layout.plotH, 'the legend below the plot');
    // Scrolled to the table's middle, its header stays at the top of the view.
    const seen = await page.evaluate(async () => {
      const t = document.getElementById('ships');
      const middle = t.tBodies[0].rows[200];
      middle.scrollIntoView({ block: 'center' });
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const th = t.tHead.rows[0].cells[1];
      const box = th.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return { top: box.top, bottom: box.bottom, onTop: th.contains(hit) };
    });
    assert.ok(seen.top >= 0 && seen.bottom <= height && seen.onTop, `at ${width} pixels: ${JSON.stringify(seen)}`);
  }
});

test('axe-core finds nothing wrong, on a wide and a narrow screen', async () => {
  const { page } = current.session;
  await loadFiles(page, gameFiles(sampleGame(4)));
  await setRim(page, 2000, 2000, 1000);
  await page.addScriptTag({ content: fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8') });
  for (const [width, height] of [[1400, 1000], [390, 844]]) {
    await page.setViewportSize({ width, height });
    const violations = await page.evaluate(async () =>
      (await window.axe.run(document)).violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')}`));
    assert.deepEqual(violations, [], `at ${width} pixels`);
  }
});

test('the rows in view follow an input at once, the whole table once input rests', async () => {
  const { page } = current.session;
  const dir = sampleGame(5);
  await loadFiles(page, gameFiles(dir));
  await setRim(page, 2000, 2000, 1000);
  const want = nativeView(dir, [2000, 2000, 800]);
  // The table's 100th row in the middle of the view; a new radius typed,
  // and the rows in view read in the same task, before anything rests.
  const seen = await page.evaluate(() => {
    const rows = document.getElementById('ships').tBodies[0].rows;
    rows[100].scrollIntoView({ block: 'center' });
    const radius = document.getElementById('radius');
    radius.value = '800';
    radius.dispatchEvent(new Event('input', { bubbles: true }));
    const inView = Array.from(rows).filter((r) => {
      const b = r.getBoundingClientRect();
      return b.top >= 0 && b.bottom <= window.innerHeight;
    });
    return { pending: document.body.dataset.pending, rows: inView.map((r) => Array.from(r.cells, (c) => c.textContent)) };
  });
  assert.equal(seen.pending, 'true', 'read before input rests');
  assert.ok(seen.rows.length >= 10, `${seen.rows.length} rows in view`);
  const bySlot = new Map(want.rows.map((r) => [r[0], r]));
  const b = want.header.indexOf('beyond');
  for (const r of seen.rows) {
    const csv = r.map((cell, c) => (c === b ? { yes: '1', no: '0' }[cell] : cell));
    assert.deepEqual(csv, bySlot.get(r[0]), `slot ${r[0]} in view`);
  }
  await rested(page);
  assert.deepEqual((await tableOf(page)).rows, want.rows);
});

test('the map is drawn at the device\'s pixel ratio', async () => {
  const sharp = await openPage({ deviceScaleFactor: 2 });
  try {
    const { page } = sharp;
    await loadFiles(page, gameFiles(sampleGame(1)));
    await setRim(page, 2000, 2000, 1000);
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('map-canvas'), box = c.getBoundingClientRect();
      return { ratio: devicePixelRatio, width: c.width, height: c.height, css: [box.width, box.height] };
    });
    assert.equal(canvas.ratio, 2);
    assert.ok(Math.abs(canvas.width - 2 * canvas.css[0]) <= 1 && Math.abs(canvas.height - 2 * canvas.css[1]) <= 1,
              JSON.stringify(canvas));
    assert.deepEqual(sharp.errors, []);
  } finally {
    await sharp.browser.close();
  }
});

// The findings the page shows for the files last chosen: each line of its
// check region, the verdict last.
function findingsOf(page) {
  return page.evaluate(() => {
    const region = document.getElementById('check');
    if (region.hidden) return null;
    const items = Array.from(region.querySelectorAll('li'), (li) => ({ kind: li.className, text: li.textContent }));
    return { items, verdict: document.getElementById('verdict').textContent };
  });
}

// What `rimview check` prints for the files of `dir` with a rim, as the page
// says it: the paths by the files' own names and the folder as the files
// chosen. Null when a finding of the machine's own (free space, a file
// this user may not write) is among them, which the page does not probe.
function nativeCheck(dir, rim) {
  const r = run(config.rimview, ['check', dir, ...rim.map(String)]);
  assert.equal(r.err, '', 'rimview check wrote to standard error');
  if (/bytes free on its file system|may not be written/.test(r.out)) return null;
  const lines = r.out.split(dir + '/').join('').split('\n');
  assert.equal(lines.pop(), '');
  const verdict = lines.pop().replace(' on ' + dir, ' on the files chosen');
  return { code: r.code, lines, verdict };
}

test('the findings of rimview check on the files chosen, a game or not, line for line', async (t) => {
  const { page } = current.session;
  assert.equal(await findingsOf(page), null, 'findings before any file is chosen');
  const good = sampleGame(2);
  const ship = fs.readFileSync(path.join(good, 'ship.hst'));
  const xy = fs.readFileSync(path.join(good, 'shipxy.hst'));
  // The first occupied slot's position moved by 7 in shipxy.hst alone.
  const first = Number(parseCsv(run(config.rimview, ['list', good, '--csv']).out)[1][0]);
  const moved = Buffer.from(xy);
  moved.writeInt16LE(moved.readInt16LE((first - 1) * 8) + 7, (first - 1) * 8);
  const short = ship.subarray(0, ship.length - 107);
  // The first files are no game: the rim in the fields is the one on show.
  const cases = [
    { what: 'a ship.hst one record short, before any game', files: { 'ship.hst': short, 'shipxy.hst': xy }, problems: 1, warnings: 0 },
    { what: 'a clean game', files: { 'ship.hst': ship, 'shipxy.hst': xy }, problems: 0, warnings: 0 },
    { what: 'positions that disagree', files: { 'ship.hst': ship, 'shipxy.hst': moved }, problems: 0, warnings: 1 },
    { what: 'a ship.hst one record short', files: { 'SHIP.HST': short, 'shipxy.hst': xy }, problems: 1, warnings: 0 },
    { what: 'one record short and positions that disagree', files: { 'ship.hst': short, 'ShipXY.hst': moved }, problems: 1, warnings: 1 },
    { what: 'shipxy.hst missing', files: { 'ship.hst': ship }, problems: 1, warnings: 0 },
    { what: 'the clean game again', files: { 'ship.hst': ship, 'shipxy.hst': xy }, problems: 0, warnings: 0 },
  ];
  const rims = [[2000, 2000, 1000], [1500, 2500, 700]];
  for (const c of cases) {
    const dir = path.join(tempDir(), 'game');
    fs.mkdirSync(dir);
    for (const [name, bytes] of Object.entries(c.files)) fs.writeFileSync(path.join(dir, name), bytes);
    await loadFiles(page, gameFiles(dir));
    for (const rim of rims) {
      await setRim(page, ...rim);
      const what = `${c.what}, rim ${rim}`;
      const native = nativeCheck(dir, rim);
      if (native === null) {
        t.skip(`${what}: this machine's own findings (free space, permissions) are in rimview check's output`);
        continue;
      }
      assert.equal(native.code, c.problems === 0 ? 0 : 1, what);
      const shown = await findingsOf(page);
      assert.notEqual(shown, null, `${what}: no findings shown`);
      assert.deepEqual(shown.items.map((i) => i.text), native.lines, what);
      assert.equal(shown.verdict, native.verdict, what);
      const kinds = shown.items.map((i) => i.kind);
      assert.equal(kinds.filter((k) => k === 'problem').length, c.problems, what);
      assert.equal(kinds.filter((k) => k === 'warning').length, c.warnings, what);
      // Files that make a game are shown as rimview lists them, findings or not.
      if (c.problems === 0) assert.deepEqual((await tableOf(page)).rows, nativeView(dir, rim).rows, what);
    }
  }
});
