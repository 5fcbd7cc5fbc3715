// Puts rimview.html together: the page's markup with its style sheet, the
// Emscripten module (which holds the WebAssembly inside it) and the page's
// script, joined from its modules, written into it, so that one file
// carries everything.
//
//   node assemble.cjs PAGE.html PAGE.css MODULE.js OUT.html SCRIPT.js...
//
// Each SCRIPT.js is one module of the page: a function body that returns
// what it offers to the modules after it, which reach it as part.NAME (its
// file name without .js). They are joined in the order given, inside one
// closure, so that nothing of the page's lands in the window's globals.
'use strict';
const fs = require('fs');
const path = require('path');

const [html, css, moduleJs, out, ...scripts] = process.argv.slice(2);
if (!out || scripts.length === 0) {
  console.error('usage: node assemble.cjs PAGE.html PAGE.css MODULE.js OUT.html SCRIPT.js...');
  process.exit(2);
}

// Text inside a <script> or <style> element ends at the first "</" of its
// closing tag, whatever the quotes around it say; such sequences are
// escaped so that the element holds exactly the given text.
function inert(text, tag) {
  return text.replace(new RegExp('</(' + tag + ')', 'gi'), '<\\/$1').replace(/<!--/g, '<\\!--');
}

// The module, run where `fetch` does not exist: it then decodes the
// WebAssembly it carries itself instead of asking fetch for its data: URL,
// which the page's Content-Security-Policy refuses (connect-src 'none').
// The page needs no fetch of any kind.
function sealed(text) {
  return 'var createRimviewModule = (function (fetch) {\n' + text + '\nreturn createRimviewModule;\n})(undefined);\n';
}

// The page's modules, each in a function of its own under its name.
function joined(files) {
  let text = "'use strict';\n(function () {\nconst part = {};\n";
  for (const file of files) {
    const name = path.basename(file, '.js');
    if (!/^[a-z][a-z0-9_]*$/.test(name)) {
      console.error(`assemble.cjs: ${file}: a module's name is lower-case letters, digits and _`);
      process.exit(1);
    }
    text += `// ---- ${name}.js\npart.${name} = (function () {\n${fs.readFileSync(file, 'utf8')}\n})();\n`;
  }
  return text + '})();\n';
}

let page = fs.readFileSync(html, 'utf8');
const parts = {
  '/* rimview.css */': inert(fs.readFileSync(css, 'utf8'), 'style'),
  '/* rimview module */': inert(sealed(fs.readFileSync(moduleJs, 'utf8')), 'script'),
  '/* rimview.js */': inert(joined(scripts), 'script'),
};
for (const [marker, text] of Object.entries(parts)) {
  const at = page.indexOf(marker);
  if (at < 0 || page.indexOf(marker, at + 1) >= 0) {
    console.error(`assemble.cjs: ${html} must hold "${marker}" once`);
    process.exit(1);
  }
  page = page.slice(0, at) + text + page.slice(at + marker.length);
}
fs.writeFileSync(out + '.tmp', page);
fs.renameSync(out + '.tmp', out);
