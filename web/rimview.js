// The page: reads the game files the user gives it, asks the module (the
// tool's own C++) for the table, the map and the wrapped files, and keeps
// the three in step with the rim. Nothing here computes a ship's place.
'use strict';

(async function () {
  const $ = (id) => document.getElementById(id);
  const ui = {
    files: $('files'), x: $('x'), y: $('y'), radius: $('radius'), after: $('after'),
    alert: $('alert'), summary: $('summary'), map: $('map'), table: $('ships'),
    onlyBeyond: $('only-beyond'),
    getShip: $('get-ship'), getShipxy: $('get-shipxy'), getLog: $('get-log'), getSvg: $('get-svg'), getCsv: $('get-csv'),
  };
  const tbody = ui.table.tBodies[0];
  const headRow = ui.table.tHead.rows[0];

  const M = await createRimviewModule();
  const c = {
    alloc: M._web_alloc, stageBegin: M._web_stage_begin, stageLoad: M._web_stage_load,
    wrappedCount: M._web_wrapped_count, wrappedData: M._web_wrapped_data, wrappedSize: M._web_wrapped_size,
  };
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
  const text = (f, ...args) => M.UTF8ToString(f(...args));

  // What the page shows.
  const state = {
    loaded: false,
    names: { ship: 'ship.hst', shipxy: 'shipxy.hst' },
    header: [],
    rows: [],         // arrays of cells, as the CSV has them
    sortColumn: 0,
    sortDown: false,
    rim: null,        // {x, y, r} of the last good view
  };

  function showAlert(message) {
    ui.alert.textContent = message;
    ui.alert.hidden = false;
  }
  function clearAlert() {
    ui.alert.textContent = '';
    ui.alert.hidden = true;
  }

  // ------------------------------------------------------------ loading

  // The chosen or dropped files, read here and handed to the module as one
  // folder; rimview's own reading decides whether they make a game.
  async function loadFiles(fileList) {
    try {
      await takeFiles(fileList);
    } finally {
      // Every load that ends, taken or refused, counts here: tests wait on it.
      document.body.dataset.loads = String(Number(document.body.dataset.loads || 0) + 1);
    }
  }

  async function takeFiles(fileList) {
    const files = Array.from(fileList || []);
    if (files.length === 0) return;
    let contents;
    try {
      contents = await Promise.all(files.map(async (f) => new Uint8Array(await f.arrayBuffer())));
    } catch (e) {
      showAlert('rimview: the files could not be read: ' + (e && e.message ? e.message : e));
      return;
    }
    c.stageBegin();
    files.forEach((f, i) => {
      const bytes = contents[i];
      const p = c.alloc(bytes.length);
      M.HEAPU8.set(bytes, p);
      withStrings([f.name], (name) => M._web_stage_file(name, p, bytes.length));
    });
    if (!c.stageLoad()) {
      showAlert('rimview: ' + text(M._web_message));
      return;
    }
    const find = (want) => files.map((f) => f.name).filter((n) => n.toLowerCase() === want);
    state.names.ship = find('ship.hst').includes('ship.hst') ? 'ship.hst' : find('ship.hst')[0] || 'ship.hst';
    state.names.shipxy =
      find('shipxy.hst').includes('shipxy.hst') ? 'shipxy.hst' : find('shipxy.hst')[0] || 'shipxy.hst';
    state.loaded = true;
    document.body.dataset.game = files.map((f) => f.name).join(' ');
    update();
  }

  ui.files.addEventListener('change', () => loadFiles(ui.files.files));
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  });
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    loadFiles(e.dataTransfer.files);
  });

  // ------------------------------------------------------------ the view

  // Asks for the table, the summary and the map of this rim, and shows them;
  // a rim that rimview would refuse changes nothing but the alert.
  // Of the last updates: the module's work, the map's and the table's
  // markup (in ms), and whether the map was changed in place.
  const timings = [];
  function update() {
    if (!state.loaded) return;
    const t0 = performance.now();
    const after = ui.after.checked ? 1 : 0;
    const ok = withStrings([ui.x.value, ui.y.value, ui.radius.value], (x, y, r) => M._web_view(x, y, r, after));
    if (!ok) {
      showAlert('rimview: ' + text(M._web_message));
      return;
    }
    clearAlert();
    state.rim = { x: Number(ui.x.value), y: Number(ui.y.value), r: Number(ui.radius.value) };
    const cells = text(M._web_cells);
    state.rows = cells === '' ? [] : cells.slice(0, -1).split('\n').map((line) => line.split('\t'));
    state.header = text(M._web_header).split('\t');
    ui.summary.textContent = text(M._web_summary);
    const t1 = performance.now();
    const patched = showMap();  // the followed ship is marked again by renderTable
    if (window.rimviewProfile) document.body.getBoundingClientRect();
    const t2 = performance.now();
    renderTable();
    if (window.rimviewProfile) document.body.getBoundingClientRect();
    const t3 = performance.now();
    timings.push({ module: t1 - t0, map: t2 - t1, table: t3 - t2, patched });
    if (timings.length > 1000) timings.shift();
    for (const b of [ui.getShip, ui.getShipxy, ui.getLog, ui.getSvg, ui.getCsv]) b.disabled = false;
    ui.getShip.textContent = 'Wrapped ' + state.names.ship;
    ui.getShipxy.textContent = 'Wrapped ' + state.names.shipxy;
  }

  for (const input of [ui.x, ui.y, ui.radius]) input.addEventListener('input', update);
  ui.after.addEventListener('change', update);

  // ------------------------------------------------------------ the map

  // The module's picture, put in the page. Where the module finds that the
  // one shown can be brought to it in place (as while the rim changes by a
  // little, ships crossing it included), only the values and texts that
  // differ are set and the elements that come and go are taken out and put
  // in, which is several times faster for the browser than building the
  // picture anew; anything else builds it anew.
  let mapElements = null;  // the picture's elements in document order, the root first
  function showMap() {
    if (mapElements && M._web_map_patchable() && applyChanges(text(M._web_map_changes))) return true;
    const svg = text(M._web_svg);
    ui.map.innerHTML = svg.slice(svg.indexOf('<svg'));
    countElements();
    return false;
  }

  // The elements of the picture shown; none where the module counts them
  // otherwise, so that nothing is changed in place then.
  function countElements() {
    const root = ui.map.firstElementChild;
    mapElements = root && root.localName === 'svg' ? [root, ...root.getElementsByTagName('*')] : null;
    if (mapElements && mapElements.length !== M._web_map_elements()) mapElements = null;
  }

  // The module's changes, one a line, each element by its number in the
  // picture shown: "ELEMENT\tATTRIBUTE\tVALUE" (no attribute for the
  // element's text), then "-ELEMENT" to take one out, then "+ELEMENT\tMARKUP"
  // to put new ones before an element or ">ELEMENT\tMARKUP" at the end of
  // one. False where the picture then differs from the module's count.
  function applyChanges(list) {
    let at = 0, moved = false;
    while (at < list.length) {
      const end = list.indexOf('\n', at);
      const op = list[at];
      if (op === '-') {
        // An element goes with the line end after it, as it came.
        const el = mapElements[Number(list.slice(at + 1, end))], after = el.nextSibling;
        el.remove();
        if (after && after.nodeType === Node.TEXT_NODE && after.data === '\n') after.remove();
        moved = true;
      } else if (op === '+' || op === '>') {
        const tab = list.indexOf('\t', at);
        const el = mapElements[Number(list.slice(at + 1, tab))];
        const holder = document.createElementNS('http://www.w3.org/2000/svg', 'g');
        holder.innerHTML = list.slice(tab + 1, end) + '\n';
        if (op === '+') el.before(...holder.childNodes);
        else el.append(...holder.childNodes);
        moved = true;
      } else {
        const tab = list.indexOf('\t', at), tab2 = list.indexOf('\t', tab + 1);
        const el = mapElements[Number(list.slice(at, tab))];
        const value = list.slice(tab2 + 1, end);
        if (tab2 > tab + 1) {
          el.setAttribute(list.slice(tab + 1, tab2), value);
        } else {
          const t = el.firstChild;
          // A text changed in place costs the browser less than a new one.
          if (t && t.nodeType === Node.TEXT_NODE && !t.nextSibling && value !== '') t.data = value;
          else el.textContent = value;
        }
      }
      at = end + 1;
    }
    if (moved) countElements();
    return mapElements !== null;
  }

  // ------------------------------------------------------------ the table

  const beyondColumn = () => state.header.indexOf('beyond');
  const numeric = (column) => state.header[column] !== 'name';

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

  // The rows in the chosen order and filter, and the text of each of their
  // cells in the page: a text changed in place costs the browser less than
  // a new one.
  let shown = [], texts = [];
  function renderTable() {
    renderHeader();
    const col = state.sortColumn;
    let rows = state.rows;
    const b = beyondColumn();
    if (ui.onlyBeyond.checked && b >= 0) rows = rows.filter((r) => r[b] === '1');
    if (col !== 0 || state.sortDown) {
      const key = numeric(col) ? (r) => (r[col] === '' ? -Infinity : Number(r[col])) : (r) => r[col];
      rows = rows.slice().sort((p, q) => {
        const a = key(p), z = key(q);
        const order = a < z ? -1 : a > z ? 1 : Number(p[0]) - Number(q[0]);
        return state.sortDown ? -order : order;
      });
    }
    Array.from(headRow.cells).forEach((th, i) => {
      if (i === col) th.setAttribute('aria-sort', state.sortDown ? 'descending' : 'ascending');
      else th.removeAttribute('aria-sort');
    });
    // The rows already shown are kept where the same slots stay in the same
    // order, as when only the rim changed: only the cells whose text changed
    // are touched, which is far cheaper for the browser than new rows.
    const trs = tbody.rows;
    let same = trs.length === rows.length && shown.length === rows.length;
    for (let i = 0; same && i < rows.length; i++) same = shown[i][0] === rows[i][0] && shown[i].length === rows[i].length;
    if (!same) {
      let html = '';
      for (const r of rows) {
        html += b >= 0 && r[b] === '1' ? '<tr class="beyond">' : '<tr>';
        for (const cell of r) html += '<td>' + escapeHtml(cell) + '</td>';
        html += '</tr>';
      }
      tbody.innerHTML = html;
      // Each cell holds one text, an empty one too, which a change sets.
      texts = Array.from(trs, (tr) => Array.from(tr.cells, (td) => td.firstChild || td.appendChild(new Text(''))));
    } else {
      for (let i = 0; i < rows.length; i++) {
        const r = rows[i], old = shown[i], cells = texts[i];
        for (let k = 0; k < r.length; k++) if (r[k] !== old[k]) cells[k].data = r[k];
        if (b >= 0 && r[b] !== old[b]) trs[i].classList.toggle('beyond', r[b] === '1');
      }
    }
    shown = rows;
    markFollowed();
  }
  ui.onlyBeyond.addEventListener('change', renderTable);

  // A click on a row follows that ship: it stands out on the map, whatever
  // the rim, until its row is clicked again.
  let followed = null;
  function markFollowed() {
    for (const el of ui.map.querySelectorAll('.followed')) el.classList.remove('followed');
    for (const tr of tbody.querySelectorAll('tr.followed')) tr.classList.remove('followed');
    if (followed === null) return;
    const el = ui.map.querySelector('#slot-' + followed);
    if (el) el.classList.add('followed');
    for (const tr of tbody.rows) if (tr.cells[0].textContent === followed) tr.classList.add('followed');
  }
  tbody.addEventListener('click', (e) => {
    const tr = e.target.closest('tr');
    if (!tr) return;
    const slot = tr.cells[0].textContent;
    followed = followed === slot ? null : slot;
    markFollowed();
  });

  // ------------------------------------------------------------ the map

  // A point of the page in game coordinates, through the map's own frame.
  function gamePoint(event) {
    const plot = ui.map.querySelector('g.plot');
    if (!plot) return null;
    const m = plot.getScreenCTM();
    if (!m) return null;
    const p = new DOMPoint(event.clientX, event.clientY).matrixTransform(m.inverse());
    return { x: p.x, y: p.y, perPixel: 1 / Math.hypot(m.a, m.b) };
  }

  function setRim(x, y, r) {
    if (x !== undefined) ui.x.value = String(Math.max(-32768, Math.min(32767, Math.round(x))));
    if (y !== undefined) ui.y.value = String(Math.max(-32768, Math.min(32767, Math.round(y))));
    if (r !== undefined) ui.radius.value = String(Math.max(0, Math.min(32767, Math.round(r))));
    update();
  }

  // Near the rim a press drags the radius; elsewhere a click puts the
  // centre there.
  let drag = null;
  ui.map.addEventListener('pointerdown', (e) => {
    const p = gamePoint(e);
    if (!p || !state.rim || e.button !== 0) return;
    const d = Math.hypot(p.x - state.rim.x, p.y - state.rim.y);
    drag = { radius: Math.abs(d - state.rim.r) <= 8 * p.perPixel };
    if (drag.radius) {
      ui.map.setPointerCapture(e.pointerId);
      ui.map.classList.add('dragging');
    }
  });
  // A drag follows the pointer once a frame, however many moves come in it.
  let pendingRadius = null;
  ui.map.addEventListener('pointermove', (e) => {
    if (!drag || !drag.radius || !state.rim) return;
    const p = gamePoint(e);
    if (!p) return;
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
  ui.map.addEventListener('pointerup', (e) => {
    const was = drag;
    drag = null;
    ui.map.classList.remove('dragging');
    if (was && was.radius && pendingRadius !== null) {
      setRim(undefined, undefined, pendingRadius);  // where the drag ended, at once
      pendingRadius = null;
    }
    if (!was || was.radius) return;
    const p = gamePoint(e);
    if (p) setRim(p.x, p.y, undefined);
  });

  ui.map.addEventListener('keydown', (e) => {
    if (!state.rim) return;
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

  // ------------------------------------------------------------ downloads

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

  // rimwrap's own run on a copy of the game in memory; the files it leaves.
  function wrappedFiles() {
    const code = withStrings([ui.x.value, ui.y.value, ui.radius.value], (x, y, r) => M._web_wrap(x, y, r));
    const files = {};
    for (let i = 0; i < c.wrappedCount(); i++) {
      const name = text(M._web_wrapped_name, i);
      const p = c.wrappedData(i);
      files[name] = M.HEAPU8.slice(p, p + c.wrappedSize(i));
    }
    return { code, files };
  }

  function offerWrapped(which) {
    if (!state.loaded) return;
    const { code, files } = wrappedFiles();
    const log = files['rimwrap.log'] ? new TextDecoder().decode(files['rimwrap.log']) : '';
    if (code !== 0 && which !== 'rimwrap.log') {
      showAlert('rimwrap ended with exit code ' + code + ': ' + log);
      return;
    }
    const name = which === 'ship' ? state.names.ship : which === 'shipxy' ? state.names.shipxy : 'rimwrap.log';
    const key = Object.keys(files).find((k) => k === name) ?? Object.keys(files).find((k) => k.toLowerCase() === name.toLowerCase());
    if (key === undefined) return;
    offer(key, files[key], which === 'rimwrap.log' ? 'text/plain' : 'application/octet-stream');
  }

  ui.getShip.addEventListener('click', () => offerWrapped('ship'));
  ui.getShipxy.addEventListener('click', () => offerWrapped('shipxy'));
  ui.getLog.addEventListener('click', () => offerWrapped('rimwrap.log'));
  ui.getSvg.addEventListener('click', () => {
    if (state.loaded) offer(ui.after.checked ? 'map-after.svg' : 'map.svg', text(M._web_svg), 'image/svg+xml');
  });
  ui.getCsv.addEventListener('click', () => {
    if (state.loaded) offer('ships.csv', text(M._web_csv), 'text/csv');
  });

  // For tests and benchmarks: the page is ready, and one update on demand.
  window.rimview = { update, timings };
  document.body.dataset.ready = 'true';
})();
