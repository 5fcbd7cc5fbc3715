// Puts rimview.html together: the page's markup with its style sheet, the
// Emscripten module (which holds the WebAssembly inside it) and the page's
// script written into it, so that one file carries everything.
//
//   node assemble.cjs PAGE.html PAGE.css PAGE.js MODULE.js OUT.html
'use strict';
const fs = require('fs');

const [html, css, js, moduleJs, out] = process.argv.slice(2);
if (!out) {
  console.error('usage: node assemble.cjs PAGE.html PAGE.css PAGE.js MODULE.js OUT.html');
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

let page = fs.readFileSync(html, 'utf8');
const parts = {
  '/* rimview.css */': inert(fs.readFileSync(css, 'utf8'), 'style'),
  '/* rimview module */': inert(sealed(fs.readFileSync(moduleJs, 'utf8')), 'script'),
  '/* rimview.js */': inert(fs.readFileSync(js, 'utf8'), 'script'),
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
