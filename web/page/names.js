// Which file of a game a name is: ship.hst or shipxy.hst in any case, and
// the names a browser gives to a second download of one ("ship (1).hst",
// "shipxy(2).hst"), so that files taken from the page and dropped back in
// are known again. Anything else is no file of the game's.
const ROLES = ['ship.hst', 'shipxy.hst'];
function roleOf(name) {
  const m = /^(ship|shipxy)(?: ?\(\d+\))?\.hst$/i.exec(name);
  return m ? m[1].toLowerCase() + '.hst' : null;
}
// The name a file goes by in the game: its own when it is the file's name
// in some case (rimview finds it so), the plain name for a browser's copy.
function gameName(name) {
  const role = roleOf(name);
  return role && name.toLowerCase() !== role ? role : name;
}

// A choice of files sorted by role: the one file of each role, and the
// roles given more than once (two files named ship.hst, or ship.hst and
// "ship (1).hst"), which make the choice ambiguous.
function sortChoice(files) {
  const byRole = {}, twice = [];
  for (const f of files) {
    const role = roleOf(f.name);
    if (!role) continue;
    if (byRole[role]) {
      if (!twice.includes(role)) twice.push(role);
      byRole[role].others.push(f.name);
    } else {
      byRole[role] = { file: f, others: [f.name] };
    }
  }
  return { byRole, twice };
}

return { ROLES, roleOf, gameName, sortChoice };
