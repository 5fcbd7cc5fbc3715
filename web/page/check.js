// The check panel: what `rimview check` finds in the files last chosen (a
// game or not) with the rim on show, line for line as rimview prints it,
// each finding an item of its own marked a problem or a warning, the
// verdict last; and how many problems it found, which keep everything
// wrapped from being offered.
const { text, lines, call } = part.module;
const ui = {
  panel: document.getElementById('check'), findings: document.getElementById('findings'),
  verdict: document.getElementById('verdict'),
};

let checkable = false, said = null, problems = 0, verdict = '';

// Asks the module again; true when what it says changed.
function refresh(fields) {
  if (!checkable) return false;
  const got = lines(text('check', fields.x, fields.y, fields.radius));
  problems = call('check_problems');
  const key = got.join('\n');
  if (key === said) return false;
  said = key;
  ui.findings.textContent = '';
  for (const line of got.slice(0, -1)) {
    const li = document.createElement('li');
    li.className = line.startsWith('problem: ') ? 'problem' : line.startsWith('warning: ') ? 'warning' : 'rim';
    li.textContent = line;
    ui.findings.appendChild(li);
  }
  verdict = got.length ? got[got.length - 1] : '';
  ui.verdict.textContent = verdict;
  ui.panel.hidden = false;
  part.layout.forget();
  return true;
}

// Files chosen that the module holds (a game or not), or none at all.
function chosen(yes) {
  checkable = yes;
  said = null;
  problems = 0;
  verdict = '';
  if (!yes) {
    ui.panel.hidden = true;
    ui.findings.textContent = '';
    ui.verdict.textContent = '';
    part.layout.forget();
  }
}

return { refresh, chosen, problems: () => problems, verdict: () => verdict };
