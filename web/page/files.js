// Taking the game's files: from the file control or dropped anywhere on the
// page, together or one at a time. A choice that holds both files is a
// game; one that holds one of them waits for the other, and the page says
// which it still needs; two files for one role in one choice are refused,
// as the page cannot tell which is the game's. The files' bytes are read
// here and handed on with their names as the game will know them.
const { ROLES, roleOf, gameName, sortChoice } = part.names;
const ui = {
  input: document.getElementById('files'), cover: document.getElementById('drop-cover'),
  zone: document.getElementById('drop-zone'),
};

// What the page does with a choice; set by the view (main.js).
const to = {
  game: async () => {},        // (files: [{name, original, size, modified, bytes}]) a whole set
  waiting: () => {},           // (words, files or null) one file taken, the other needed; or the page starting
  refused: () => {},           // (words) the page's message, the files named, with the cause
  done: () => {},              // every choice that ends, taken or not
};

const pad = (n) => String(n).padStart(2, '0');
const when = (ms) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
};
// "ship.hst (53,502 bytes, modified 2027-01-02 07:40:00)".
const describe = (files) =>
  files.map((f) => `${f.original || f.name} (${f.size.toLocaleString('en')} bytes, modified ${when(f.modified)})`).join(', ');
const listed = (names) => names.map((n) => `"${n}"`).join(' and ');

// One file of a role waiting for its partner, with the files chosen with it.
let partial = null;

// Of choices that overlap (files chosen again while the last are read),
// the last one wins: one overtaken while reading is dropped.
let choice = 0;
async function choose(list) {
  const files = Array.from(list || []);
  if (files.length === 0) return;
  const mine = ++choice;
  if (!part.module.ready()) to.waiting(`Starting: ${files.map((f) => f.name).join(', ')} will be read in a moment.`, null);
  try {
    await part.module.started;
    if (mine === choice) await take(files, mine);
  } finally {
    to.done();
  }
}

async function take(files, mine) {
  const { byRole, twice } = sortChoice(files);
  const roles = ROLES.filter((r) => byRole[r]);
  // A choice that is no file of a game, or an ambiguous one, ends any wait
  // for a partner: the next file chosen starts anew.
  if (twice.length > 0 || roles.length === 0) partial = null;
  if (twice.length > 0) {
    const role = twice[0];
    return to.refused(`Not read: ${listed(byRole[role].others)} are two files for ${role} in one choice, and the ` +
      `page cannot tell which is the game's. Choose one ${role}, of the same game as the other file.`);
  }
  if (roles.length === 0) {
    return to.refused(`Not read: ${listed(files.map((f) => f.name))} ${files.length === 1 ? 'is' : 'are'} ` +
      'not ship.hst or shipxy.hst, the two files of a game. Choose those two.');
  }
  let set = files;
  if (roles.length === 1) {
    const other = ROLES.find((r) => r !== roles[0]);
    if (!partial || partial.role !== other) {
      const read = await readAll(files);
      if (!read || mine !== choice) return;
      partial = { role: roles[0], files };
      return to.waiting(`Taken: ${describe(read)}. Still needed: ${other} of the same game; choose it or drop it here.`, read);
    }
    set = [...partial.files, ...files.filter((f) => roleOf(f.name) || !partial.files.some((p) => p.name === f.name))];
  }
  const read = await readAll(set);
  if (!read || mine !== choice) return;
  partial = null;
  await to.game(read);
}

// The bytes of the files, with their names as the game knows them; null,
// with the page's message, when the browser cannot read one.
async function readAll(files) {
  try {
    return await Promise.all(files.map(async (f) => ({ ...fileInfo([f])[0], bytes: new Uint8Array(await f.arrayBuffer()) })));
  } catch (e) {
    to.refused(`Not read: ${describe(fileInfo(files))} could not be read from the disk (${e && e.message ? e.message : e}). ` +
      'Choose them again.');
    return null;
  }
}

// Name, size and time of each file, with the name the game knows it by.
const fileInfo = (files) =>
  files.map((f) => ({ name: gameName(f.name), original: f.name, size: f.size, modified: f.lastModified }));

// The input is emptied once its files are taken, so that choosing the same
// names again (the game changed on disk) is a new choice, read anew.
ui.input.addEventListener('change', () => {
  const files = Array.from(ui.input.files || []);
  ui.input.value = '';
  choose(files);
});

// While files are held over the page, it shows that it takes them.
let held = 0;
const holdsFiles = (e) => e.dataTransfer && Array.from(e.dataTransfer.types || []).includes('Files');
function showHeld(on) {
  ui.cover.hidden = !on;
  ui.zone.classList.toggle('active', on);
  document.body.classList.toggle('dragging-files', on);
}
document.addEventListener('dragenter', (e) => {
  if (!holdsFiles(e)) return;
  held++;
  showHeld(true);
});
document.addEventListener('dragleave', (e) => {
  if (!holdsFiles(e)) return;
  held = Math.max(0, held - 1);
  if (held === 0 || e.relatedTarget === null) held = 0, showHeld(false);
});
document.addEventListener('dragover', (e) => {
  e.preventDefault();
  if (e.dataTransfer) e.dataTransfer.dropEffect = 'copy';
});
document.addEventListener('drop', (e) => {
  e.preventDefault();
  held = 0;
  showHeld(false);
  choose(e.dataTransfer && e.dataTransfer.files);
});

// Files the control held before the page's script ran.
const early = () => ui.input.files && ui.input.files.length && choose(ui.input.files);

return { to, choose, describe, early, waitingFor: () => (partial ? ROLES.find((r) => r !== partial.role) : null) };
