// The table of the ships, as `rimview list --csv` has it: its header with
// buttons that sort, the rows in the order and filter chosen, the rows in
// view brought up to date at once while input moves the rim and the whole
// table when it rests, and the one row the keyboard reaches.
const { text, lines, call } = part.module;
const { state } = part.state;
const L = part.layout;
const table = document.getElementById('ships');
const tbody = table.tBodies[0];
const headRow = table.tHead.rows[0];
const onlyBeyond = document.getElementById('only-beyond');

const view = { header: [], rows: [], sortColumn: 0, sortDown: false };
const beyondColumn = () => view.header.indexOf('beyond');
// A cell as the table shows it: the CSV's value, but "yes" and "no" for
// whether the ship is beyond the rim (the CSV's 1 and 0).
const shownAs = (c, value, b) => (c === b ? (value === '1' ? 'yes' : value === '0' ? 'no' : value) : value);
// Which columns hold numbers, sorted as numbers: the listing says.
const numeric = (column) => call('column_is_number', column) === 1;

function renderHeader() {
  if (headRow.cells.length === view.header.length &&
      Array.from(headRow.cells).every((th, i) => th.dataset.column === view.header[i])) {
    return;
  }
  headRow.textContent = '';
  view.header.forEach((name, i) => {
    const th = document.createElement('th');
    th.scope = 'col';
    th.dataset.column = name;
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = name;
    b.title = 'Sort by ' + name;
    b.addEventListener('click', () => {
      view.sortDown = view.sortColumn === i ? !view.sortDown : false;
      view.sortColumn = i;
      render();
    });
    th.appendChild(b);
    headRow.appendChild(th);
  });
  if (view.sortColumn >= view.header.length) view.sortColumn = 0;
}

const escapeHtml = (s) => s.replace(/[&<>"]/g, (ch) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[ch]);

// The rows shown, by their index in the module's listing, and the text
// node of each of their cells: a text changed in place costs the browser
// less than a new one.
let shown = [], texts = [];

// In the frame of an input: only the rows in view, each asked of the
// module alone; the rest when input rests (render).
function now() {
  if (shown.length === 0 || shown.length > state.count || tbody.rows.length !== shown.length) {
    render();
    return;
  }
  const [from, to] = rowsInView();
  const b = beyondColumn();
  for (let k = from; k < to; k++) {
    const i = shown[k];
    if (i >= state.count) continue;
    const cells = text('row', i).split('\t');
    const old = view.rows[i];
    if (!old) continue;
    for (let c = 0; c < cells.length; c++) if (cells[c] !== old[c]) texts[k][c].data = shownAs(c, cells[c], b);
    if (b >= 0 && cells[b] !== old[b]) tbody.rows[k].classList.toggle('beyond', cells[b] === '1');
    view.rows[i] = cells;
  }
}

// The rows of the table in view, as a range of the rows shown; their
// height is one and the same.
function rowsInView() {
  const n = tbody.rows.length;
  if (n === 0) return [0, 0];
  const g = L.measure();
  const top = Math.max(0, g.paneTop), bottom = Math.min(g.view, g.paneBottom);
  const h = g.bodyHeight / n;
  if (!(h > 0) || bottom <= g.bodyTop || top >= g.bodyBottom) return [0, 0];
  return [Math.max(0, Math.floor((top - g.bodyTop) / h) - 1), Math.min(n, Math.ceil((bottom - g.bodyTop) / h) + 1)];
}

// The whole table: every cell from the module, in the chosen order and
// filter; rows that stay in the same order keep their elements.
function render() {
  if (!state.viewOk) return;
  view.header = text('header').split('\t');
  view.rows = lines(text('cells')).map((line) => line.split('\t'));
  renderHeader();
  const col = view.sortColumn;
  let order = view.rows.map((_, i) => i);
  const b = beyondColumn();
  if (onlyBeyond.checked && b >= 0) order = order.filter((i) => view.rows[i][b] === '1');
  if (col !== 0 || view.sortDown) {
    const key = numeric(col) ? (r) => (r[col] === '' ? -Infinity : Number(r[col])) : (r) => r[col];
    const keys = view.rows.map(key);
    order.sort((p, q) => {
      const a = keys[p], z = keys[q];
      const o = a < z ? -1 : a > z ? 1 : p - q;
      return view.sortDown ? -o : o;
    });
  }
  Array.from(headRow.cells).forEach((th, i) => {
    if (i === col) th.setAttribute('aria-sort', view.sortDown ? 'descending' : 'ascending');
    else th.removeAttribute('aria-sort');
  });
  const trs = tbody.rows;
  const same = trs.length === order.length && shown.length === order.length && order.every((i, k) => shown[k] === i) &&
    texts.length === order.length && order.every((i, k) => texts[k].length === view.rows[i].length);
  if (!same) {
    const focusedSlot = document.activeElement && document.activeElement.parentElement === tbody
      ? document.activeElement.cells[0].textContent : null;
    let html = '';
    for (const i of order) {
      const r = view.rows[i];
      html += b >= 0 && r[b] === '1' ? '<tr class="beyond" tabindex="-1">' : '<tr tabindex="-1">';
      r.forEach((cell, c) => (html += '<td>' + escapeHtml(shownAs(c, cell, b)) + '</td>'));
      html += '</tr>';
    }
    tbody.innerHTML = html;
    L.forget();
    // Each cell holds one text, an empty one too, which a change sets.
    texts = Array.from(trs, (tr) => Array.from(tr.cells, (td) => td.firstChild || td.appendChild(new Text(''))));
    shown = order;
    rove(focusedSlot ?? current, focusedSlot !== null);
  } else {
    for (let k = 0; k < order.length; k++) {
      const r = view.rows[order[k]], cells = texts[k];
      for (let c = 0; c < r.length; c++) {
        const t = shownAs(c, r[c], b);
        if (cells[c].data !== t) cells[c].data = t;
      }
      if (b >= 0) trs[k].classList.toggle('beyond', r[b] === '1');
    }
  }
  part.follow.mark();
}
onlyBeyond.addEventListener('change', render);

// Nothing of a game shown before.
function clear() {
  tbody.textContent = '';
  shown = [];
  texts = [];
  current = null;
}

// One row of the table is the one the keyboard reaches (tabindex 0); the
// arrows, Home, End and the page keys move it, Enter or Space follows its
// ship.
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
    part.follow.follow(tr.cells[0].textContent);
  }
});
tbody.addEventListener('click', (e) => {
  const tr = e.target.closest('tr');
  if (!tr) return;
  rove(tr.cells[0].textContent, false);
  part.follow.follow(tr.cells[0].textContent);
});

return { now, render, clear, rows: tbody.rows, view };
