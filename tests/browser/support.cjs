// What the page's tests and benchmark share: the programs and the page of
// this build, headless Chromium driven by playwright-core, and games made
// by rimview itself.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync, spawnSync } = require('child_process');
const { chromium } = require('playwright-core');
const assert = require('node:assert/strict');

// RIMVIEW_PAGE: the built rimview.html; RIMVIEW, RIMWRAP: the native
// programs of the same source; CHROMIUM: the browser (default: chromium
// on PATH); RIMVIEW_ARTIFACTS: where screenshots go.
function setting(name, fallback) {
  const v = process.env[name] || fallback;
  if (!v) throw new Error(`set ${name}: RIMVIEW_PAGE, RIMVIEW and RIMWRAP name the page and the native programs (run-tests' browser stage sets them)`);
  return v;
}
function onPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const n of names) {
      const p = path.join(dir, n);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch {}
    }
  }
  return undefined;
}
const config = {
  page: path.resolve(setting('RIMVIEW_PAGE')),
  rimview: path.resolve(setting('RIMVIEW')),
  rimwrap: path.resolve(setting('RIMWRAP')),
  chromium: setting('CHROMIUM', onPath(['chromium', 'chromium-browser'])),
  artifacts: path.resolve(process.env.RIMVIEW_ARTIFACTS || os.tmpdir()),
};

// A new folder under the system's temporary one, removed when the process
// ends, whatever the tests did.
const tempDirs = [];
process.on('exit', () => {
  for (const dir of tempDirs) fs.rmSync(dir, { recursive: true, force: true });
});
function tempDir(prefix = 'rimview-page-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  tempDirs.push(dir);
  return dir;
}

// Runs a program; its exit code, standard output and error.
function run(program, args) {
  const r = spawnSync(program, args, { encoding: 'latin1', stdio: ['ignore', 'pipe', 'pipe'] });
  return { code: r.status, out: r.stdout, err: r.stderr };
}

// A game made by `rimview sample` in a fresh folder.
function sampleGame(seed) {
  const dir = path.join(tempDir(), 'game');
  execFileSync(config.rimview, ['sample', dir, '--seed', String(seed)]);
  return dir;
}

// A browser of its own (a fresh profile, nothing in the background) and a
// page of the built rimview.html, opened from disk, with every request it
// makes recorded; the page's own file is the only one it may load.
// `context`: more settings of the browser's context (a phone's viewport and
// touch, a colour scheme).
async function openPage({ initScript, ready = true, deviceScaleFactor = 1, context: more = {} } = {}) {
  const browser = await chromium.launch({
    executablePath: config.chromium,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const context = await browser.newContext({ acceptDownloads: true, viewport: { width: 1400, height: 1000 }, deviceScaleFactor, ...more });
  const pageUrl = 'file://' + config.page;
  const requests = [];
  const errors = [];
  context.on('request', (r) => {
    if (r.url() !== pageUrl) requests.push(r.url());
  });
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url === pageUrl) return route.continue();
    requests.push(url);
    return route.abort();
  });
  if (initScript) await context.addInitScript(initScript);
  const page = await context.newPage();
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  await page.goto(pageUrl);
  if (ready) await page.waitForSelector('body[data-ready="true"]');
  return { browser, context, page, requests, errors };
}

// Gives the page files through its labelled input and waits until it has
// taken them: a new game in the table, or the alert.
async function loadFiles(page, files) {
  const before = await page.evaluate(() => document.body.dataset.loads || '0');
  await page.getByLabel('Game files').setInputFiles(files);
  await page.waitForFunction((n) => (document.body.dataset.loads || '0') !== n, before);
}

// Sets the rim through the labelled inputs, as a person types it, and
// waits until input rests: the whole table is then the new one.
async function setRim(page, x, y, r) {
  await page.getByLabel('X', { exact: true }).fill(String(x));
  await page.getByLabel('Y', { exact: true }).fill(String(y));
  await page.getByLabel('Radius', { exact: true }).fill(String(r));
  await rested(page);
}

// Waits until the page has brought the whole table up to date after the
// last input.
async function rested(page) {
  await page.waitForFunction(() => document.body.dataset.pending === undefined);
}

// The page's table: its header and rows, cell by cell, in the order shown,
// as the CSV has them: the page shows the column "beyond" as yes and no
// (which must be all it shows there), the CSV as 1 and 0.
async function tableOf(page) {
  return page.evaluate(() => {
    const t = document.getElementById('ships');
    const header = Array.from(t.tHead.rows[0].cells).map((c) => c.textContent);
    const b = header.indexOf('beyond');
    const csv = (text, c) => (c !== b ? text : text === 'yes' ? '1' : text === 'no' ? '0' : `not yes or no: ${text}`);
    return { header, rows: Array.from(t.tBodies[0].rows).map((r) => Array.from(r.cells).map((c, i) => csv(c.textContent, i))) };
  });
}

// CSV as rimview writes it: a cell is quoted when it holds a comma, a quote
// or a line break, with quotes doubled.
function parseCsv(text) {
  const rows = [];
  let row = [], cell = '', quoted = false;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (quoted) {
      if (ch === '"' && text[i + 1] === '"') cell += '"', i++;
      else if (ch === '"') quoted = false;
      else cell += ch;
    } else if (ch === '"') quoted = true;
    else if (ch === ',') row.push(cell), cell = '';
    else if (ch === '\n') row.push(cell), rows.push(row), row = [], cell = '';
    else cell += ch;
  }
  if (cell !== '' || row.length) row.push(cell), rows.push(row);
  return rows;
}

// Clicks a download button and returns the file's name and bytes.
async function download(page, buttonName) {
  const [d] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: buttonName }).click()]);
  const file = await d.path();
  return { name: d.suggestedFilename(), bytes: fs.readFileSync(file) };
}


// A page for each test: opened before it, closed after it, and then no
// request that left the page and no error in it. `current.session` is the
// test's (a test may close it and open another in its place).
function pageEachTest(test) {
  const current = {};
  test.beforeEach(async () => {
    current.session = await openPage();
  });
  test.afterEach(async () => {
    if (!current.session) return;
    const { browser, requests, errors } = current.session;
    await browser.close();
    assert.deepEqual(requests, [], 'requests left the page');
    assert.deepEqual(errors, [], 'errors in the page');
  });
  return current;
}

// The files of a folder, by their paths, in name order.
const gameFiles = (dir) => fs.readdirSync(dir).sort().map((n) => path.join(dir, n));

// The files rimwrap leaves in a copy of `dir` with this rim, by name.
function rimwrapOf(dir, rim) {
  const copy = path.join(tempDir(), 'game');
  fs.cpSync(dir, copy, { recursive: true });
  const r = run(config.rimwrap, [copy, ...rim.map(String)]);
  assert.equal(r.code, 0, r.err);
  return (name) => fs.readFileSync(path.join(copy, name));
}

module.exports = {
  config, tempDir, run, sampleGame, openPage, pageEachTest, gameFiles, rimwrapOf, loadFiles, setRim, rested, tableOf,
  parseCsv, download,
};
