// rimview.html in headless Chromium, opened from disk, against the native
// rimview and rimwrap of the same source: the table, the summary, the map
// and the downloads must be theirs byte for byte, bad input must bring
// rimview's message and change nothing, and no request may leave the page.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const support = require('./support.cjs');
const { config, tempDir, run, sampleGame, openPage, loadFiles, setRim, tableOf, parseCsv, download } = support;

const gameFiles = (dir) => fs.readdirSync(dir).map((n) => path.join(dir, n));

let session;
test.beforeEach(async () => {
  session = await openPage();
});
test.afterEach(async () => {
  const { browser, requests, errors } = session;
  await browser.close();
  assert.deepEqual(requests, [], 'requests left the page');
  assert.deepEqual(errors, [], 'errors in the page');
});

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

// Whether the map in the page is exactly the picture `svg` as the browser
// reads it, however the page got there (built anew or changed in place).
function showsPicture(page, svg) {
  return page.evaluate((svg) => {
    const fresh = document.createElement('div');
    fresh.innerHTML = svg.slice(svg.indexOf('<svg'));
    return fresh.innerHTML === document.getElementById('map').innerHTML;
  }, svg.toString('latin1'));
}

async function alertText(page) {
  const alert = page.getByRole('alert');
  return (await alert.isVisible()) ? (await alert.textContent()).trim() : '';
}

test('the table, its summary, the CSV and both maps are rimview\'s own, rim after rim', async () => {
  const { page } = session;
  // Small steps too, where the page changes only what differs in the map.
  // 1200 to 1210 takes ships back inside the rim in both games.
  const rims = [[2000, 2000, 1000], [2000, 2000, 1001], [1500, 2600, 700], [2000, 2000, 100], [2000, 2000, 103],
                [2003, 1998, 103], [2000, 2000, 1200], [2000, 2000, 1210], [2000, 2000, 0], [-32768, 32767, 32767]];
  let inPlace = 0, crossedInPlace = 0;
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
      // The map shown is exactly that picture, however the page got there.
      assert.ok(await showsPicture(page, before.bytes), `the map shown is not the picture, ${what}`);
      const patched = (await page.evaluate(() => window.rimview.timings.at(-1))).patched;
      if (rim[2] === 1001 || rim[2] === 103) inPlace += patched;
      if (rim[2] === 1210) crossedInPlace += patched;
      await page.getByLabel('Show the map after the wrap').check();
      const after = await download(page, 'Map (SVG)');
      assert.ok(after.bytes.equals(nativeMap(dir, rim, true)), `map after, ${what}`);
      await page.getByLabel('Show the map after the wrap').uncheck();
      // The map in the page is the picture downloaded: one mark per ship.
      const marks = await page.locator('#map svg .ship').count();
      assert.equal(marks, want.rows.length, what);
    }
  }
  assert.ok(inPlace > 0, 'no small step changed the map in place');
  assert.equal(crossedInPlace, 2, 'ships crossing the rim had the map built anew');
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
// ships cross it; the map changed in place must be the picture each time.
test('the map changed in place is the picture, step after step of a wandering rim', async () => {
  const { page } = session;
  await loadFiles(page, gameFiles(sampleGame(3)));
  let seed = 7;
  const next = (n) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
  let [x, y, r] = [2000, 2000, 1100];
  let patched = 0;
  const steps = 40;
  for (let step = 0; step < steps; step++) {
    if (step % 10 === 9) [x, y] = [x + next(41) - 20, y + next(41) - 20];
    else r = Math.max(0, r + next(31) - 15);
    await setRim(page, x, y, r);
    patched += (await page.evaluate(() => window.rimview.timings.at(-1))).patched;
    const svg = (await download(page, 'Map (SVG)')).bytes;
    assert.ok(await showsPicture(page, svg), `the map shown is not the picture at step ${step}, rim ${x} ${y} ${r}`);
  }
  assert.ok(patched >= steps - 2, `only ${patched} of ${steps} steps changed the map in place`);
});

test('files dropped onto the page are taken as a game, in any case of their names', async () => {
  const { page } = session;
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
  assert.equal(await alertText(page), '');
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
  const { page } = session;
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
  const { page } = session;
  const good = sampleGame(2);
  await loadFiles(page, gameFiles(good));
  await setRim(page, 2000, 2000, 1000);
  const shown = async () => ({
    table: await tableOf(page),
    summary: await page.locator('#summary').textContent(),
    map: await page.locator('#map').innerHTML(),
    rim: [await page.getByLabel('X', { exact: true }).inputValue(), await page.getByLabel('Y', { exact: true }).inputValue()],
  });
  const before = await shown();
  const ship = fs.readFileSync(path.join(good, 'ship.hst'));
  const xy = fs.readFileSync(path.join(good, 'shipxy.hst'));
  const cases = [
    { what: 'ship.hst too short', files: { 'ship.hst': ship.subarray(0, 1000), 'shipxy.hst': xy } },
    { what: 'shipxy.hst one byte short', files: { 'ship.hst': ship, 'shipxy.hst': xy.subarray(0, 3999) } },
    { what: 'ship.hst one byte short', files: { 'ship.hst': ship.subarray(0, ship.length - 1), 'shipxy.hst': xy } },
    { what: 'only ship.hst', files: { 'ship.hst': ship } },
    { what: 'only shipxy.hst', files: { 'SHIPXY.HST': xy } },
    { what: 'a file of another kind', files: { 'ship.hst': Buffer.from('<html>not a game</html>\n'), 'shipxy.hst': xy } },
    { what: 'other files only', files: { 'notes.txt': Buffer.from('hello'), 'ship.hst.bak': ship } },
  ];
  for (const c of cases) {
    const dir = path.join(tempDir(), 'game');
    fs.mkdirSync(dir);
    for (const [name, bytes] of Object.entries(c.files)) fs.writeFileSync(path.join(dir, name), bytes);
    const native = run(config.rimview, ['list', dir, '2000', '2000', '1000']);
    assert.equal(native.code, 2, c.what);
    const message = native.err.trimEnd().split('\n').pop().replaceAll(dir + '/', '');
    await loadFiles(page, gameFiles(dir));
    assert.equal(await alertText(page), message, c.what);
    assert.deepEqual(await shown(), before, `${c.what} changed the page`);
  }
  const rims = [['2000', '2000', '-5'], ['40000', '2000', '1000'], ['2000', '', '1000'], ['2000', '2000', '1e3']];
  for (const rim of rims) {
    const native = run(config.rimview, ['list', good, ...rim]);
    assert.equal(native.code, 1, rim.join(' '));
    await setRim(page, 2000, 2000, 1000);
    await page.getByLabel('X', { exact: true }).fill(rim[0]);
    await page.getByLabel('Y', { exact: true }).fill(rim[1]);
    await page.getByLabel('Radius', { exact: true }).fill(rim[2]);
    // A number input holds no text that is not a number: rimview is asked
    // with what the input holds.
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
  const { page } = session;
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
  const followed = () => page.evaluate(() => Array.from(document.querySelectorAll('#map .followed'), (e) => e.id));
  await page.locator('#ships tbody tr').filter({ has: page.locator('td:first-child', { hasText: new RegExp(`^${slot}$`) }) }).click();
  assert.deepEqual(await followed(), [`slot-${slot}`]);
  await setRim(page, 2000, 2000, 700);
  assert.deepEqual(await followed(), [`slot-${slot}`]);
  await page.locator('#ships tbody tr.followed').click();
  assert.deepEqual(await followed(), []);
});

test('the rim set on the map: a click puts the centre, a drag the radius, keys both', async () => {
  const { page } = session;
  const dir = sampleGame(6);
  await loadFiles(page, gameFiles(dir));
  await setRim(page, 2000, 2000, 1000);
  // The page point of a game point, through the map's own transform.
  const toPage = (x, y) => page.evaluate(([gx, gy]) => {
    const m = document.querySelector('#map g.plot').getScreenCTM();
    const p = new DOMPoint(gx, gy).matrixTransform(m);
    return { x: p.x, y: p.y, perPixel: 1 / Math.hypot(m.a, m.b) };
  }, [x, y]);
  const rimNow = async () => Promise.all(['X', 'Y', 'Radius'].map(async (l) => Number(await page.getByLabel(l, { exact: true }).inputValue())));
  const agrees = async (what) => {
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

  await page.locator('#map').focus();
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
// them, a game or its message, and never fails or hangs.
test('the page takes any bytes as a game and never fails', async () => {
  const { page } = session;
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
      const alertBefore = await alertText(page);
      await loadFiles(page, gameFiles(dir));
      if (native.code === 0) {
        assert.equal(await alertText(page), '', what);
        assert.equal(await page.locator('#summary').textContent(), native.out.trimEnd().split('\n').pop(), what);
      } else {
        assert.equal(native.code, 2, what);
        assert.equal(await alertText(page), native.err.trimEnd().split('\n').pop().replaceAll(dir + '/', ''), what);
      }
      assert.equal(await page.evaluate(() => 6 * 7), 42, `the page answers after ${what} (alert was "${alertBefore}")`);
    }
  }
});

test('the page forbids itself the network', async () => {
  const { page, errors } = session;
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

test('on a phone and on a wide screen the map takes the width and every cell holds its text', async () => {
  const { page } = session;
  await loadFiles(page, gameFiles(sampleGame(4)));
  await setRim(page, 2000, 2000, 1200);
  for (const [width, height] of [[390, 844], [1400, 1000]]) {
    await page.setViewportSize({ width, height });
    const map = await page.locator('#map').boundingBox();
    assert.ok(map.width >= width / 2 - 50, `at ${width} pixels the map is ${map.width} pixels wide`);
    // No text of the header or of the first rows is wider than its cell.
    const overflowing = await page.evaluate(() => {
      const t = document.getElementById('ships');
      const rows = [t.tHead.rows[0], ...Array.from(t.tBodies[0].rows).slice(0, 20)];
      return rows.flatMap((row) => Array.from(row.cells).filter((c) => c.scrollWidth > c.clientWidth + 1).map((c) => c.textContent));
    });
    assert.deepEqual(overflowing, [], `at ${width} pixels`);
  }
});
