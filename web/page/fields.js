// The rim's three fields. Each takes a number only when rimview takes its
// whole text (the module's reading, web_field: "12a" or "1e3" is no
// number); a field it refuses is marked invalid, with rimview's message
// tied to it, until it is mended.
const { text } = part.module;
const names = ['x', 'y', 'radius'];
const inputs = Object.fromEntries(names.map((n) => [n, document.getElementById(n)]));
const errors = Object.fromEntries(names.map((n) => [n, document.getElementById(n + '-error')]));

// The fields as they are: their texts, and rimview's message for the first
// one it refuses ("" when it takes all three).
function read() {
  const texts = Object.fromEntries(names.map((n) => [n, inputs[n].value]));
  let first = '';
  for (const n of names) {
    const message = text('field', n, texts[n]);
    const bad = message !== '';
    if ((inputs[n].getAttribute('aria-invalid') === 'true') !== bad) {
      if (bad) inputs[n].setAttribute('aria-invalid', 'true');
      else inputs[n].removeAttribute('aria-invalid');
      part.layout.forget();
    }
    if (bad) inputs[n].setAttribute('aria-errormessage', n + '-error');
    else inputs[n].removeAttribute('aria-errormessage');
    part.state.show(errors[n], message);
    if (bad && !first) first = message;
  }
  return { texts, error: first };
}

// Sets the fields from the map (numbers kept in their ranges).
function set(x, y, r) {
  const clamp = (v, lo) => String(Math.max(lo, Math.min(32767, Math.round(v))));
  if (x !== undefined) inputs.x.value = clamp(x, -32768);
  if (y !== undefined) inputs.y.value = clamp(y, -32768);
  if (r !== undefined) inputs.radius.value = clamp(r, 0);
}

return { read, set, inputs };
