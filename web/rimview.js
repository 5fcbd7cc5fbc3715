// The page: reads the game files the user gives it, asks the module (the
// tool's own C++) for the table, the map's numbers and texts and the
// wrapped files, and keeps them in step with the rim. Nothing here computes
// a ship's place, a colour or a frame: the module hands them over and this
// script draws them on a canvas.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const ui = {
    files: $('files'), x: $('x'), y: $('y'), radius: $('radius'), after: $('after'),
    loadAlert: $('load-alert'), alert: $('alert'), held: $('held'), summary: $('summary'),
    map: $('map'), canvas: $('map-canvas'), tip: $('tip'), mapStatus: $('map-status'),
    table: $('ships'), onlyBeyond: $('only-beyond'), downloadsState: $('downloads-state'),
    check: $('check'), findings: $('findings'), verdict: $('verdict'),
    getShip: $('get-ship'), getShipxy: $('get-shipxy'), getLog: $('get-log'), getSvg: $('get-svg'), getCsv: $('get-csv'),
  };
  const downloads = [ui.getShip, ui.getShipxy, ui.getLog, ui.getSvg, ui.getCsv];

  // Files chosen or dropped before the module has started wait here, the
  // last choice only, and are read as soon as it has.
  let M = null;
  let waiting = null;
  function chosen(list) {
    const files = Array.from(list || []);
    if (files.length === 0) return;
    if (!M) {
      waiting = files;
      ui.held.textContent = 'Starting: ' + files.map((f) => f.name).join(', ') + ' will be read in a moment.';
      return;
    }
    loadFiles(files);
  }
  // The input is emptied once its files are taken, so that choosing the
  // same names again (the game changed on disk) is a new choice, read anew.
  ui.files.addEventListener('change', () => {
    const files = Array.from(ui.files.files || []);
    ui.files.value = '';
    chosen(files);
  });
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    chosen(e.dataTransfer.files);
  });
  if (ui.files.files && ui.files.files.length) chosen(ui.files.files);

  // Set by start(): reads a choice of files into the module.
  let loadFiles = null;
  createRimviewModule().then(
    (module) => {
      M = module;
      start();
    },
    (e) => {
      const alert = $('load-alert');
      alert.textContent = 'rimview: the page could not start its module: ' + (e && e.message ? e.message : e);
      alert.hidden = false;
    });

  function start() {
    const text = (f, ...args) => M.UTF8ToString(f(...args));
    // Strings go to C through the module's heap, one call at a time.
    function withStrings(texts, f) {
      const ptrs = texts.map((t) => {
        const n = M.lengthBytesUTF8(t) + 1;
        const p = M._malloc(n);
        M.stringToUTF8(t, p, n);
        return p;
      });
      try {
        return f(...ptrs);
      } finally {
        ptrs.forEach((p) => M._free(p));
      }
    }
    const lines = (t) => (t === '' ? [] : t.slice(0, -1).split('\n'));

    // The paint and marks of the map, as the SVG has them.
    const look = Object.fromEntries(lines(text(M._web_look)).map((l) => l.split('\t')));
    const colours = Array.from({ length: 8 }, (_, i) => look['colour' + i]);
    const num = (name) => Number(look[name]);

    // What the page shows.
    const state = {
      game: null,         // {files: [{name, size, modified}], ship, shipxy}: the game shown
      failed: null,       // the message of a load that failed since, or null
      rimError: null,     // rimview's message for the fields, or null
      viewOk: false,      // a view of the game shown exists
      header: [],
      rows: [],           // arrays of cells, as the CSV has them, slot order
      sortColumn: 0,
      sortDown: false,
      rim: null,          // {x, y, r} of the view shown
      after: false,       // the view shown is after the wrap
      ships: null,        // Float64Array: the numbers of every ship (web.cc's ship_number)
      stride: M._web_ship_numbers(),
      frame: null,        // {lo_x, hi_x, lo_y, hi_y, xt, yt, labels}: the frame drawn
      moduleFrame: null,  // the view's own frame, which the drawn one follows at rest
      legend: [],
      count: 0,
    };

    // Texts are set only when they change: a text set anew, even to the
    // same words, makes the browser lay the page out again.
    function setText(el, words) {
      if (el.textContent === words) return;
      el.textContent = words;
      forget();
    }
    function show(el, message) {
      setText(el, message);
      if (el.hidden !== (message === '')) el.hidden = message === '', forget();
    }

    // Where the canvas and the table's rows are in the view, measured once
    // and kept until something may have moved them (a scroll, a new size,
    // a text that changed above them), so that a drag or a key held down
    // makes the browser lay the page out only in its frames, never in the
    // middle of the page's script.
    let geometry = null;
    function forget() {
      geometry = null;
    }
    window.addEventListener('resize', forget);
    document.addEventListener('scroll', forget, { capture: true, passive: true });
    function measure() {
      if (geometry) return geometry;
      const c = ui.canvas.getBoundingClientRect(), b = ui.table.tBodies[0].getBoundingClientRect();
      const p = ui.table.parentElement.getBoundingClientRect();
      geometry = {
        left: c.left, top: c.top, bodyTop: b.top, bodyBottom: b.bottom, bodyHeight: b.height,
        paneTop: p.top, paneBottom: p.bottom, view: window.innerHeight,
      };
      return geometry;
    }

    // ---------------------------------------------------------- loading

    const pad = (n) => String(n).padStart(2, '0');
    const when = (ms) => {
      const d = new Date(ms);
      return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
    };
    const describe = (files) =>
      files.map((f) => `${f.name} (${f.size.toLocaleString('en')} bytes, modified ${when(f.modified)})`).join(', ');

    // The chosen or dropped files, read here and handed to the module as
    // one folder; rimview's own reading decides whether they make a game.
    // Every load that ends, taken or refused, counts: tests wait on it.
    loadFiles = async function (files) {
      try {
        await takeFiles(files);
      } finally {
        document.body.dataset.loads = String(Number(document.body.dataset.loads || 0) + 1);
      }
    };

    // Of loads that overlap (files chosen again while the last are read),
    // the last choice wins: one overtaken while reading is dropped.
    let choice = 0;
    async function takeFiles(files) {
      const mine = ++choice;
      const about = files.map((f) => ({ name: f.name, size: f.size, modified: f.lastModified }));
      let contents, error = null;
      try {
        contents = await Promise.all(files.map(async (f) => new Uint8Array(await f.arrayBuffer())));
      } catch (e) {
        error = e;
      }
      if (mine !== choice) return;
      if (error) {
        unchecked();
        failed('the files could not be read: ' + (error.message || error), about);
        return;
      }
      M._web_stage_begin();
      files.forEach((f, i) => {
        const bytes = contents[i];
        const p = M._web_alloc(bytes.length);
        M.HEAPU8.set(bytes, p);
        withStrings([f.name], (name) => M._web_stage_file(name, p, bytes.length));
      });
      const loaded = M._web_stage_load() === 1;
      checkable = true;
      if (!loaded) {
        failed(text(M._web_message), about);
        showFindings();
        return;
      }
      const named = (want) => {
        const found = files.map((f) => f.name).filter((n) => n.toLowerCase() === want);
        return found.includes(want) ? want : found[0] || want;
      };
      state.game = { files: about, ship: named('ship.hst'), shipxy: named('shipxy.hst') };
      state.failed = null;
      // Nothing of the game before stays on show: until the new game has a
      // view (the rim's fields may hold what rimview refuses), the table and
      // the map are empty.
      state.viewOk = false;
      state.ships = null;
      state.frame = null;
      state.count = 0;
      ui.map.classList.remove('loaded');
      tbody.textContent = '';
      texts = [];
      setText(ui.summary, 'No view of this game yet: the rim is not set.');
      followed = null;
      pointed = -1;
      keyShip = -1;
      shown = [];
      show(ui.loadAlert, '');
      ui.held.className = 'held';
      setText(ui.held, 'Game shown: ' + describe(about) + '.');
      document.body.dataset.game = files.map((f) => f.name).join(' ');
      update({ settle: true });
      showFindings();
    }

    // rimview check on the files last chosen, a game or not, with the rim
    // on show (web.cc's web_check): its lines as rimview prints them, each finding (a problem or
    // a warning, its cause and what to do) an item of its own, the verdict
    // last. Asked again with the whole table, once input rests.
    let checkable = false, checked = null;
    function showFindings() {
      if (!checkable) return;
      const said = lines(withStrings([ui.x.value, ui.y.value, ui.radius.value], (x, y, r) => text(M._web_check, x, y, r)));
      const key = said.join('\n');
      if (key === checked) return;
      checked = key;
      ui.findings.textContent = '';
      for (const line of said.slice(0, -1)) {
        const li = document.createElement('li');
        li.className = line.startsWith('problem: ') ? 'problem' : line.startsWith('warning: ') ? 'warning' : 'rim';
        li.textContent = line;
        ui.findings.appendChild(li);
      }
      ui.verdict.textContent = said.length ? said[said.length - 1] : '';
      ui.check.hidden = false;
      forget();
    }
    // Files that could not even be read: nothing of theirs to check.
    function unchecked() {
      checkable = false;
      checked = null;
      ui.check.hidden = true;
      ui.findings.textContent = '';
      ui.verdict.textContent = '';
      forget();
    }

    // A load that failed: rimview's message, and the game shown before, if
    // any, under a banner that names it, its downloads off until a game
    // loads.
    function failed(message, about) {
      state.failed = message;
      show(ui.loadAlert, 'rimview: ' + message);
      if (state.game) {
        ui.held.className = 'held banner';
        setText(ui.held, 'Not loaded: ' + describe(about) + '. Still shown: the game of ' +
          describe(state.game.files) + '; its downloads are off until a game loads.');
      } else {
        ui.held.className = 'held';
        setText(ui.held, 'No game loaded: ' + describe(about) + ' are not a game.');
      }
      refreshDownloads();
    }

    // ---------------------------------------------------------- the view

    // Of the last updates: the page's script in ms (the module, the map
    // drawn, the table's rows in view), for the benchmark.
    const timings = [];

    // Asks the module for the view of this rim and shows it: the map drawn
    // now, the table's rows in view now and the others when input rests. A
    // rim that rimview refuses changes nothing but the alert and the
    // downloads, which are then off.
    // `settle`: the map takes the view's own frame now; otherwise it keeps
    // the one it shows until input rests, so that it does not jump while a
    // number is typed or the rim dragged.
    function update(how = {}) {
      if (!state.game) return showFindings();
      const t0 = performance.now();
      const after = ui.after.checked ? 1 : 0;
      const ok = withStrings([ui.x.value, ui.y.value, ui.radius.value], (x, y, r) => M._web_view(x, y, r, after));
      if (!ok) {
        state.rimError = text(M._web_message);
        show(ui.alert, 'rimview: ' + state.rimError);
        refreshDownloads();
        return;
      }
      state.rimError = null;
      show(ui.alert, '');
      state.viewOk = true;
      const rim = new Int32Array(M.HEAP32.buffer, M._web_rim(), 3);
      state.rim = { x: rim[0], y: rim[1], r: rim[2] };
      state.after = after === 1;
      state.count = M._web_rows();
      // A copy: a later allocation that grows the module's memory would
      // leave a view of its heap empty.
      state.ships = new Float64Array(M.HEAPF64.buffer, M._web_ships(), state.count * state.stride).slice();
      state.moduleFrame = readFrame();
      if (how.settle || !state.frame) state.frame = state.moduleFrame;
      state.legend = lines(text(M._web_legend)).map((l) => {
        const [kind, colour, shape, style, height, words] = l.split('\t');
        return { kind, colour: Number(colour), shape: Number(shape), style, height: Number(height), words };
      });
      setText(ui.summary, text(M._web_summary));
      const t1 = performance.now();
      draw();
      const t2 = performance.now();
      tableNow();
      const t3 = performance.now();
      timings.push({ module: t1 - t0, map: t2 - t1, table: t3 - t2 });
      if (timings.length > 1000) timings.shift();
      refreshDownloads();
      if (!how.settle) restLater();
      if (pointed >= 0 || keyShip >= 0) showTip();
    }

    // The frame of the view (web.cc's fill_frame) and its ticks' labels.
    function readFrame() {
      const n = M._web_frame_size();
      const f = new Float64Array(M.HEAPF64.buffer, M._web_frame(), n).slice();
      const nx = f[6], ny = f[7];
      const labels = lines(text(M._web_labels));
      return {
        lo_x: f[0], hi_x: f[1], lo_y: f[2], hi_y: f[3], unit: f[5],
        xt: Array.from(f.subarray(8, 8 + nx)), yt: Array.from(f.subarray(8 + nx, 8 + nx + ny)),
        xl: labels.slice(0, nx), yl: labels.slice(nx),
      };
    }

    // When input rests: the whole table at once (well within 200 ms of the
    // last input), and a little later the map in the view's own frame.
    let tableTimer = 0, frameTimer = 0;
    function restLater() {
      document.body.dataset.pending = 'true';
      clearTimeout(tableTimer);
      tableTimer = setTimeout(() => {
        renderTable();
        delete document.body.dataset.pending;
      }, 100);
      clearTimeout(frameTimer);
      frameTimer = setTimeout(settle, 900);
    }
    function settle() {
      clearTimeout(frameTimer);
      if (drag || !state.moduleFrame || state.frame === state.moduleFrame) return;
      state.frame = state.moduleFrame;
      draw();
    }

    for (const input of [ui.x, ui.y, ui.radius]) {
      input.addEventListener('input', () => update());
      input.addEventListener('change', settle);  // Enter, or the field left
    }
    ui.after.addEventListener('change', () => update());

    // ---------------------------------------------------------- downloads

    // The downloads are on only for a game shown whole, with no failed load
    // since and fields that rimview takes; why they are off, in words, which
    // the page shows and announces when they change.
    function whyOff() {
      if (!state.game) return 'The downloads need a game: choose its files.';
      if (state.failed) return 'The downloads are off: the files last chosen are not a game, and the game still shown is not the one chosen.';
      if (state.rimError) return 'The downloads are off while the rim\'s fields hold what rimview refuses: ' + state.rimError;
      if (!state.viewOk) return 'The downloads are off until the rim is set.';
      return '';
    }
    function refreshDownloads() {
      const why = whyOff();
      for (const b of downloads) if (b.disabled !== (why !== '')) b.disabled = why !== '';
      if (state.game) {
        setText(ui.getShip, 'Wrapped ' + state.game.ship);
        setText(ui.getShipxy, 'Wrapped ' + state.game.shipxy);
      }
      const said = why || 'The downloads are the files of the rim shown in the table and on the map.';
      setText(ui.downloadsState, said);
    }

    function offer(name, bytes, type) {
      const url = URL.createObjectURL(new Blob([bytes], { type }));
      const a = document.createElement('a');
      a.href = url;
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 60000);
    }

    // rimwrap's own run, with the rim shown, on a copy of the game in
    // memory; the files it leaves.
    function wrappedFiles() {
      const code = M._web_wrap();
      const files = {};
      for (let i = 0; i < M._web_wrapped_count(); i++) {
        const name = text(M._web_wrapped_name, i);
        const p = M._web_wrapped_data(i);
        files[name] = M.HEAPU8.slice(p, p + M._web_wrapped_size(i));
      }
      return { code, files };
    }

    // Whether the downloads are on, asked again at each press rather than
    // trusted to the buttons' state.
    const live = () => whyOff() === '';
    function offerWrapped(which) {
      if (!live()) return;
      const { code, files } = wrappedFiles();
      const log = files['rimwrap.log'] ? new TextDecoder().decode(files['rimwrap.log']) : '';
      if (code !== 0 && which !== 'rimwrap.log') {
        show(ui.alert, 'rimwrap ended with exit code ' + code + ': ' + log);
        return;
      }
      const name = which === 'ship' ? state.game.ship : which === 'shipxy' ? state.game.shipxy : 'rimwrap.log';
      const key = Object.keys(files).find((k) => k === name) ?? Object.keys(files).find((k) => k.toLowerCase() === name.toLowerCase());
      if (key === undefined) return;
      offer(key, files[key], which === 'rimwrap.log' ? 'text/plain' : 'application/octet-stream');
    }
    ui.getShip.addEventListener('click', () => offerWrapped('ship'));
    ui.getShipxy.addEventListener('click', () => offerWrapped('shipxy'));
    ui.getLog.addEventListener('click', () => offerWrapped('rimwrap.log'));
    ui.getSvg.addEventListener('click', () => {
      if (live()) offer(state.after ? 'map-after.svg' : 'map.svg', text(M._web_svg), 'image/svg+xml');
    });
    ui.getCsv.addEventListener('click', () => {
      if (live()) offer('ships.csv', text(M._web_csv), 'text/csv');
    });

    // ---------------------------------------------------------- the map

    const ctx = ui.canvas.getContext('2d');
    const LABEL_PX = 11, LEGEND_PX = 13;
    let layout = null;  // of the last drawing: where the plot is, its scale, the legend

    // Where things go on a canvas `width` CSS pixels wide: the plot in the
    // frame's proportions, the axes' labels, and the legend to the right, or
    // below the plot where the canvas is narrow.
    function place(width) {
      const f = state.frame;
      const wide = width >= 640;
      const left = 52, top = 12, bottom = 24, right = 12;
      const legendW = wide ? 260 : 0;
      const legendH = state.legend.reduce((h, l) => h + l.height, 0) + 14;
      const spanX = f.hi_x - f.lo_x, spanY = f.hi_y - f.lo_y;
      let s = Math.max(1e-9, (width - left - right - legendW) / spanX);
      const tallest = Math.max(200, window.innerHeight * 0.82 - top - bottom - (wide ? 0 : legendH));
      if (spanY * s > tallest) s = tallest / spanY;
      const plotW = spanX * s, plotH = spanY * s;
      const legend = wide ? { x: left + plotW + 24, y: top + 14 } : { x: left, y: top + plotH + bottom + 18 };
      const height = Math.ceil(wide ? Math.max(top + plotH + bottom, legendH + top + 8) : legend.y + legendH);
      // Marks as large as the SVG's at its own size, smaller (to 60%) where
      // the plot is drawn smaller, so that many ships do not make a blob.
      const k = Math.max(0.6, Math.min(1, s * f.unit));
      return { wide, left, top, s, k, plotW, plotH, legend, width, height, labelPx: LABEL_PX, legendPx: LEGEND_PX };
    }
    const px = (x) => layout.left + (x - state.frame.lo_x) * layout.s;
    const py = (y) => layout.top + (state.frame.hi_y - y) * layout.s;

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

    // The ships' places in CSS pixels, six a ship (where it is, where it
    // goes, where its way meets the rim), and the ships of each colour that
    // stay and that move: made once a drawing.
    let at = new Float64Array(0);
    const groups = { staying: [], moving: [] };
    function placeShips() {
      const { ships, stride, count } = state;
      if (at.length < count * 6) at = new Float64Array(count * 6);
      for (const kind of ['staying', 'moving']) groups[kind] = Array.from({ length: 8 }, () => []);
      for (let i = 0, o = 0; i < count; i++, o += stride) {
        at[i * 6] = px(ships[o + 1]);
        at[i * 6 + 1] = py(ships[o + 2]);
        at[i * 6 + 2] = px(ships[o + 3]);
        at[i * 6 + 3] = py(ships[o + 4]);
        at[i * 6 + 4] = px(ships[o + 5]);
        at[i * 6 + 5] = py(ships[o + 6]);
        groups[ships[o + 9] === 1 ? 'moving' : 'staying'][ships[o + 7]].push(i);
      }
    }

    // Marks of one style for a group of ships, at their places `k` (0 where
    // they are, 2 where they go), one path per colour.
    function marks(style, group, k) {
      const r = num('radius_' + style) * layout.k, shapes = state.ships, stride = state.stride;
      ctx.lineWidth = num('edge_' + style) * layout.k;
      for (let c = 0; c < 8; c++) {
        const list = groups[group][c];
        if (list.length === 0) continue;
        ctx.beginPath();
        for (const i of list) markPath(shapes[i * stride + 8], at[i * 6 + k], at[i * 6 + k + 1], r);
        ctx.fillStyle = style === 'hollow' ? look.hollow : colours[c];
        ctx.strokeStyle = style === 'hollow' ? colours[c] : look.edge;
        ctx.fill();
        ctx.stroke();
      }
    }

    // The ways of the moving ships from where each is (place 0) to place
    // `k`: where it goes, faint, or before the wrap the rim on its side.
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

    // One ship drawn again above the others, in black: the one under the
    // pointer, chosen with the keys, or followed.
    function standOut(i, width) {
      if (i < 0 || i >= state.count) return;
      const { ships, stride } = state, o = i * stride;
      const beyond = ships[o + 9] === 1;
      ctx.strokeStyle = look.edge;
      ctx.lineWidth = width;
      if (beyond) {
        ctx.beginPath();
        ctx.moveTo(px(ships[o + 1]), py(ships[o + 2]));
        ctx.lineTo(px(ships[o + 3]), py(ships[o + 4]));
        ctx.stroke();
      }
      const style = beyond ? 'target' : 'staying';
      const spots = beyond ? (state.after ? [3] : [1, 3]) : [1];
      for (const k of spots) {
        ctx.beginPath();
        markPath(ships[o + 8], px(ships[o + k]), py(ships[o + k + 1]), num('radius_' + style) * layout.k + 1);
        ctx.fillStyle = k === 1 && beyond ? look.hollow : colours[ships[o + 7]];
        ctx.fill();
        ctx.stroke();
      }
    }

    // The whole map, at the device's pixel ratio.
    function draw() {
      if (!state.frame || !state.ships) return;
      ui.map.classList.add('loaded');
      const width = ui.map.clientWidth;
      layout = place(width);
      const ratio = window.devicePixelRatio || 1;
      const w = Math.round(width * ratio), h = Math.round(layout.height * ratio);
      if (ui.canvas.width !== w || ui.canvas.height !== h) {
        ui.canvas.width = w;
        ui.canvas.height = h;
        ui.canvas.style.height = layout.height + 'px';
        forget();
      }
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.fillStyle = look.background;
      ctx.fillRect(0, 0, width, layout.height);
      const f = state.frame, rim = state.rim;
      const x0 = px(f.lo_x), x1 = px(f.hi_x), y0 = py(f.hi_y), y1 = py(f.lo_y);
      ctx.save();
      ctx.beginPath();
      ctx.rect(x0, y0, x1 - x0, y1 - y0);
      ctx.clip();
      // The tint beyond the rim, the grid, the rim and its centre.
      ctx.beginPath();
      ctx.rect(x0, y0, x1 - x0, y1 - y0);
      ctx.moveTo(px(rim.x + rim.r), py(rim.y));
      ctx.arc(px(rim.x), py(rim.y), rim.r * layout.s, 0, 2 * Math.PI);
      ctx.fillStyle = look.outside;
      ctx.fill('evenodd');
      ctx.beginPath();
      for (const t of f.xt) ctx.moveTo(px(t), y0), ctx.lineTo(px(t), y1);
      for (const t of f.yt) ctx.moveTo(x0, py(t)), ctx.lineTo(x1, py(t));
      ctx.strokeStyle = look.grid;
      ctx.lineWidth = 1;
      ctx.stroke();
      ctx.beginPath();
      ctx.arc(px(rim.x), py(rim.y), rim.r * layout.s, 0, 2 * Math.PI);
      ctx.moveTo(px(rim.x) - 7, py(rim.y));
      ctx.lineTo(px(rim.x) + 7, py(rim.y));
      ctx.moveTo(px(rim.x), py(rim.y) - 7);
      ctx.lineTo(px(rim.x), py(rim.y) + 7);
      ctx.strokeStyle = look.rim;
      ctx.lineWidth = 1.5;
      ctx.stroke();
      // The ships that stay, then the moving ones above them.
      placeShips();
      ctx.globalAlpha = Number(look.staying_opacity);
      marks('staying', 'staying', 0);
      ctx.globalAlpha = 1;
      ctx.strokeStyle = look.way;
      ctx.lineWidth = 1;
      ways(2, Number(look.way_opacity));
      if (!state.after) {
        ways(4, Number(look.out_opacity));
        marks('hollow', 'moving', 0);
      }
      marks('target', 'moving', 2);
      const followedRow = followed === null ? -1 : rowOfSlot(followed);
      standOut(followedRow, 2.5);
      standOut(keyShip, 2);
      standOut(pointed, 2);
      ctx.restore();
      drawText();
    }

    // The axes' labels and the legend, at the sizes of CSS text.
    function drawText() {
      const f = state.frame;
      ctx.fillStyle = look.label;
      ctx.font = `${layout.labelPx}px sans-serif`;
      ctx.textBaseline = 'alphabetic';
      ctx.textAlign = 'center';
      const below = layout.top + layout.plotH + 15;
      f.xt.forEach((t, i) => ctx.fillText(f.xl[i], px(t), below));
      ctx.textAlign = 'right';
      f.yt.forEach((t, i) => ctx.fillText(f.yl[i], layout.left - 5, py(t) + 4));
      ctx.textAlign = 'left';
      let y = layout.legend.y;
      const x = layout.legend.x;
      for (const l of state.legend) {
        ctx.fillStyle = look.legend;
        ctx.font = `${l.kind === 'bold' ? 'bold ' : ''}${layout.legendPx}px sans-serif`;
        if (l.kind === 'bold' || l.kind === 'text') ctx.fillText(l.words, x, y);
        if (l.kind === 'mark') {
          ctx.beginPath();
          markPath(l.shape, x + 6, y - 4, num('radius_' + l.style));
          ctx.fillStyle = l.style === 'hollow' ? look.hollow : colours[l.colour];
          ctx.strokeStyle = l.style === 'hollow' ? colours[l.colour] : look.edge;
          ctx.lineWidth = num('edge_' + l.style);
          ctx.fill();
          ctx.stroke();
          ctx.fillStyle = look.legend;
          ctx.fillText(l.words, x + 18, y);
        }
        y += l.height;
      }
    }

    new ResizeObserver(() => draw()).observe(ui.map);

    // A point of the page in game coordinates, and a CSS pixel in game units.
    function gamePoint(event) {
      if (!layout || !state.frame) return null;
      const box = measure();
      const cx = event.clientX - box.left, cy = event.clientY - box.top;
      return {
        x: state.frame.lo_x + (cx - layout.left) / layout.s,
        y: state.frame.hi_y - (cy - layout.top) / layout.s,
        perPixel: 1 / layout.s, cx, cy,
      };
    }

    // How far a point is from the rim, in CSS pixels.
    const offRim = (p) => Math.abs(Math.hypot(p.x - state.rim.x, p.y - state.rim.y) - state.rim.r) / p.perPixel;
    const BAND = 8, NEAR = 18;  // the rim's band, and the near misses around it that do nothing

    // The ship under the pointer, its tooltip the SVG's title.
    let pointed = -1, keyShip = -1;
    function showTip() {
      const i = keyShip >= 0 ? keyShip : pointed;
      if (i < 0 || i >= state.count) {
        ui.tip.hidden = true;
        return;
      }
      const o = i * state.stride;
      const at = state.after && state.ships[o + 9] === 1 ? 3 : 1;
      ui.tip.textContent = text(M._web_tooltip, i);
      ui.tip.hidden = false;
      const x = Math.min(px(state.ships[o + at]) + 12, Math.max(0, layout.width - ui.tip.offsetWidth));
      ui.tip.style.left = x + 'px';
      ui.tip.style.top = py(state.ships[o + at + 1]) + 12 + 'px';
    }
    let redraw = 0;
    const drawSoon = () => {
      if (!redraw) redraw = requestAnimationFrame(() => ((redraw = 0), draw()));
    };

    function cursorFor(p) {
      const d = offRim(p);
      ui.canvas.classList.toggle('on-rim', d <= BAND);
      ui.canvas.classList.toggle('near-rim', d > BAND && d <= NEAR);
    }

    // Near the rim a press drags the radius; just off the rim's band it does
    // nothing; elsewhere a click (a press let go where it was) puts the
    // centre there.
    let drag = null, press = null, pendingRadius = null;
    ui.canvas.addEventListener('pointerdown', (e) => {
      const p = gamePoint(e);
      if (!p || !state.rim || e.button !== 0) return;
      const d = offRim(p);
      press = null;
      if (d <= BAND) {
        drag = { id: e.pointerId };
        ui.canvas.setPointerCapture(e.pointerId);
        ui.canvas.classList.add('dragging');
      } else if (d > NEAR) {
        press = { x: e.clientX, y: e.clientY };
      }
    });
    // A drag follows the pointer once a frame, however many moves come in it.
    ui.canvas.addEventListener('pointermove', (e) => {
      const p = gamePoint(e);
      if (!p || !state.rim) return;
      if (!drag) {
        cursorFor(p);
        const i = M._web_hit(p.x, p.y, 6 * p.perPixel);
        if (i !== pointed) {
          pointed = i;
          keyShip = -1;
          showTip();
          drawSoon();
        }
        return;
      }
      const first = pendingRadius === null;
      pendingRadius = Math.hypot(p.x - state.rim.x, p.y - state.rim.y);
      if (first) {
        requestAnimationFrame(() => {
          const r = pendingRadius;
          pendingRadius = null;
          if (r !== null) setRim(undefined, undefined, r);
        });
      }
    });
    ui.canvas.addEventListener('pointerleave', () => {
      if (pointed < 0) return;
      pointed = -1;
      showTip();
      drawSoon();
    });
    function endPress(e, cancelled) {
      const wasDrag = drag, wasPress = press;
      drag = null;
      press = null;
      ui.canvas.classList.remove('dragging');
      if (wasDrag) {
        if (pendingRadius !== null) setRim(undefined, undefined, pendingRadius);  // where the drag ended, at once
        pendingRadius = null;
        settle();
        return;
      }
      if (!wasPress || cancelled || Math.hypot(e.clientX - wasPress.x, e.clientY - wasPress.y) > 4) return;
      const p = gamePoint(e);
      if (p) setRim(p.x, p.y, undefined);
    }
    ui.canvas.addEventListener('pointerup', (e) => endPress(e, false));
    ui.canvas.addEventListener('pointercancel', (e) => endPress(e, true));

    function setRim(x, y, r) {
      if (x !== undefined) ui.x.value = String(Math.max(-32768, Math.min(32767, Math.round(x))));
      if (y !== undefined) ui.y.value = String(Math.max(-32768, Math.min(32767, Math.round(y))));
      if (r !== undefined) ui.radius.value = String(Math.max(0, Math.min(32767, Math.round(r))));
      update();
    }

    // Keys on the focused map: the arrows move the centre, + and - change
    // the radius, N and P step through the ships beyond the rim (their
    // tooltips said aloud), Enter follows the one chosen, Escape lets go.
    const moving = () => {
      const out = [];
      for (let i = 0; i < state.count; i++) if (state.ships[i * state.stride + 9] === 1) out.push(i);
      return out;
    };
    function stepShip(by) {
      const list = moving();
      if (list.length === 0) {
        ui.mapStatus.textContent = 'No ship is beyond the rim.';
        return;
      }
      const at = list.indexOf(keyShip);
      keyShip = list[at < 0 ? (by > 0 ? 0 : list.length - 1) : (at + by + list.length) % list.length];
      pointed = -1;
      ui.mapStatus.textContent = text(M._web_tooltip, keyShip);
      showTip();
      draw();
    }
    ui.canvas.addEventListener('keydown', (e) => {
      if (!state.rim) return;
      const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
      if (key === 'n' || key === 'p') {
        e.preventDefault();
        stepShip(key === 'n' ? 1 : -1);
        return;
      }
      if (key === 'Enter' && keyShip >= 0) {
        e.preventDefault();
        follow(String(state.ships[keyShip * state.stride]));
        return;
      }
      if (key === 'Escape') {
        keyShip = -1;
        showTip();
        draw();
        return;
      }
      const step = e.shiftKey ? 100 : 10;
      const { x, y, r } = state.rim;
      const moves = {
        ArrowLeft: [x - step, y, r], ArrowRight: [x + step, y, r], ArrowUp: [x, y + step, r], ArrowDown: [x, y - step, r],
        '+': [x, y, r + step], '=': [x, y, r + step], PageUp: [x, y, r + step],
        '-': [x, y, r - step], '_': [x, y, r - step], PageDown: [x, y, r - step],
      };
      const m = moves[e.key];
      if (!m) return;
      e.preventDefault();
      setRim(...m);
    });
    ui.canvas.addEventListener('blur', () => {
      if (keyShip < 0) return;
      keyShip = -1;
      showTip();
      draw();
    });

    // ---------------------------------------------------------- the table

    const tbody = ui.table.tBodies[0];
    const headRow = ui.table.tHead.rows[0];
    const beyondColumn = () => state.header.indexOf('beyond');
    // Which columns hold numbers, sorted as numbers: the listing says.
    const numeric = (column) => M._web_column_is_number(column) === 1;
    const rowOfSlot = (slot) => {
      for (let i = 0; i < state.count; i++) if (String(state.ships[i * state.stride]) === slot) return i;
      return -1;
    };

    function renderHeader() {
      if (headRow.cells.length === state.header.length &&
          Array.from(headRow.cells).every((th, i) => th.dataset.column === state.header[i])) {
        return;
      }
      headRow.textContent = '';
      state.header.forEach((name, i) => {
        const th = document.createElement('th');
        th.scope = 'col';
        th.dataset.column = name;
        const b = document.createElement('button');
        b.type = 'button';
        b.textContent = name;
        b.title = 'Sort by ' + name;
        b.addEventListener('click', () => {
          state.sortDown = state.sortColumn === i ? !state.sortDown : false;
          state.sortColumn = i;
          renderTable();
        });
        th.appendChild(b);
        headRow.appendChild(th);
      });
      if (state.sortColumn >= state.header.length) state.sortColumn = 0;
    }

    const escapeHtml = (s) => s.replace(/[&<>"]/g, (ch) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[ch]);

    // The rows shown, by their index in the module's listing, and the text
    // node of each of their cells: a text changed in place costs the
    // browser less than a new one.
    let shown = [], texts = [];

    // In the frame of an input: only the rows in view, each asked of the
    // module alone; the rest when input rests (renderTable).
    function tableNow() {
      if (shown.length === 0 || shown.length > state.count || tbody.rows.length !== shown.length) {
        renderTable();
        return;
      }
      const [from, to] = rowsInView();
      const b = beyondColumn();
      for (let k = from; k < to; k++) {
        const i = shown[k];
        if (i >= state.count) continue;
        const cells = text(M._web_row, i).split('\t');
        const old = state.rows[i];
        if (!old) continue;
        for (let c = 0; c < cells.length; c++) if (cells[c] !== old[c]) texts[k][c].data = cells[c];
        if (b >= 0 && cells[b] !== old[b]) tbody.rows[k].classList.toggle('beyond', cells[b] === '1');
        state.rows[i] = cells;
      }
    }

    // The rows of the table in view, as a range of the rows shown; their
    // height is one and the same.
    function rowsInView() {
      const n = tbody.rows.length;
      if (n === 0) return [0, 0];
      const g = measure();
      const top = Math.max(0, g.paneTop), bottom = Math.min(g.view, g.paneBottom);
      const h = g.bodyHeight / n;
      if (!(h > 0) || bottom <= g.bodyTop || top >= g.bodyBottom) return [0, 0];
      return [Math.max(0, Math.floor((top - g.bodyTop) / h) - 1), Math.min(n, Math.ceil((bottom - g.bodyTop) / h) + 1)];
    }

    // The whole table: every cell from the module, in the chosen order and
    // filter; rows that stay in the same order keep their elements.
    function renderTable() {
      clearTimeout(tableTimer);
      delete document.body.dataset.pending;
      if (!state.viewOk) return;
      state.header = text(M._web_header).split('\t');
      state.rows = lines(text(M._web_cells)).map((line) => line.split('\t'));
      renderHeader();
      const col = state.sortColumn;
      let order = state.rows.map((_, i) => i);
      const b = beyondColumn();
      if (ui.onlyBeyond.checked && b >= 0) order = order.filter((i) => state.rows[i][b] === '1');
      if (col !== 0 || state.sortDown) {
        const key = numeric(col) ? (r) => (r[col] === '' ? -Infinity : Number(r[col])) : (r) => r[col];
        const keys = state.rows.map(key);
        order.sort((p, q) => {
          const a = keys[p], z = keys[q];
          const o = a < z ? -1 : a > z ? 1 : p - q;
          return state.sortDown ? -o : o;
        });
      }
      Array.from(headRow.cells).forEach((th, i) => {
        if (i === col) th.setAttribute('aria-sort', state.sortDown ? 'descending' : 'ascending');
        else th.removeAttribute('aria-sort');
      });
      const trs = tbody.rows;
      const same = trs.length === order.length && shown.length === order.length && order.every((i, k) => shown[k] === i) &&
        texts.length === order.length && order.every((i, k) => texts[k].length === state.rows[i].length);
      if (!same) {
        const focusedSlot = document.activeElement && document.activeElement.parentElement === tbody
          ? document.activeElement.cells[0].textContent : null;
        let html = '';
        for (const i of order) {
          const r = state.rows[i];
          html += b >= 0 && r[b] === '1' ? '<tr class="beyond" tabindex="-1">' : '<tr tabindex="-1">';
          for (const cell of r) html += '<td>' + escapeHtml(cell) + '</td>';
          html += '</tr>';
        }
        tbody.innerHTML = html;
        forget();
        // Each cell holds one text, an empty one too, which a change sets.
        texts = Array.from(trs, (tr) => Array.from(tr.cells, (td) => td.firstChild || td.appendChild(new Text(''))));
        shown = order;
        rove(focusedSlot ?? current, focusedSlot !== null);
      } else {
        for (let k = 0; k < order.length; k++) {
          const r = state.rows[order[k]], cells = texts[k];
          for (let c = 0; c < r.length; c++) if (cells[c].data !== r[c]) cells[c].data = r[c];
          if (b >= 0) trs[k].classList.toggle('beyond', r[b] === '1');
        }
      }
      markFollowed();
      showFindings();
    }
    ui.onlyBeyond.addEventListener('change', renderTable);

    // One row of the table is the one the keyboard reaches (tabindex 0);
    // the arrows, Home, End and the page keys move it, Enter or Space
    // follows its ship.
    let current = null;
    function rove(slot, focus) {
      const trs = tbody.rows;
      let target = null;
      for (const tr of trs) if (tr.cells[0].textContent === slot) target = tr;
      target = target || trs[0];
      for (const tr of tbody.querySelectorAll('tr[tabindex="0"]')) tr.tabIndex = -1;
      if (!target) return;
      target.tabIndex = 0;
      current = target.cells[0].textContent;
      if (focus) target.focus();
    }
    tbody.addEventListener('keydown', (e) => {
      const tr = e.target.closest('tr');
      if (!tr) return;
      const trs = tbody.rows, at = tr.sectionRowIndex, page = 10;
      const to = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: trs.length - 1, PageDown: at + page, PageUp: at - page }[e.key];
      if (to !== undefined) {
        e.preventDefault();
        rove(trs[Math.max(0, Math.min(trs.length - 1, to))].cells[0].textContent, true);
      } else if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        follow(tr.cells[0].textContent);
      }
    });
    tbody.addEventListener('click', (e) => {
      const tr = e.target.closest('tr');
      if (!tr) return;
      rove(tr.cells[0].textContent, false);
      follow(tr.cells[0].textContent);
    });

    // A followed ship stands out on the map, whatever the rim, until its
    // row is chosen again or another game is loaded.
    let followed = null;
    function follow(slot) {
      followed = followed === slot ? null : slot;
      markFollowed();
      draw();
      ui.mapStatus.textContent = followed === null ? 'No ship followed.' : 'Following slot ' + followed + '.';
    }
    function markFollowed() {
      for (const tr of tbody.querySelectorAll('tr.followed')) {
        tr.classList.remove('followed');
        tr.removeAttribute('aria-current');
      }
      if (followed === null) return;
      for (const tr of tbody.rows) {
        if (tr.cells[0].textContent === followed) {
          tr.classList.add('followed');
          tr.setAttribute('aria-current', 'true');
        }
      }
    }

    // For tests and benchmarks: the page is ready; an update on demand; the
    // map's numbers and texts as drawn.
    window.rimview = {
      update, timings,
      map: () => ({
        layout, frame: state.frame, moduleFrame: state.moduleFrame, legend: state.legend, after: state.after, followed,
        ships: state.ships ? Array.from(state.ships) : [], stride: state.stride, pointed, keyShip,
        tooltips: Array.from({ length: state.count }, (_, i) => text(M._web_tooltip, i)),
      }),
      toPage: (x, y) => {
        const box = measure();
        return { x: box.left + px(x), y: box.top + py(y), perPixel: 1 / layout.s };
      },
    };
    refreshDownloads();
    document.body.dataset.ready = 'true';
    if (waiting) {
      const files = waiting;
      waiting = null;
      loadFiles(files);
    }
  }
})();
