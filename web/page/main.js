// The page put together: the files' choices lead to the view, the map's
// tools to its zoom, and the page says when it is ready. For tests and
// benchmarks, window.rimview: an update on demand, the timings, and the
// map's numbers and texts as drawn.
const { state, numbers } = part.state;
const { text } = part.module;
const L = part.layout;
const $ = (id) => document.getElementById(id);

const loads = () => (document.body.dataset.loads = String(Number(document.body.dataset.loads || 0) + 1));
part.files.to.game = part.view.gameChosen;
part.files.to.refused = part.view.refused;
part.files.to.waiting = part.view.waiting;
part.files.to.done = loads;

$('zoom-in').addEventListener('click', () => {
  const lay = L.current();
  if (lay) part.pointer.zoomBy(1.5, lay.left + lay.plotW / 2, lay.top + lay.plotH / 2);
});
$('zoom-out').addEventListener('click', () => {
  const lay = L.current();
  if (lay) part.pointer.zoomBy(1 / 1.5, lay.left + lay.plotW / 2, lay.top + lay.plotH / 2);
});
$('fit').addEventListener('click', () => part.view.fit());

part.module.started.then(
  () => {
    window.rimview = {
      update: part.view.update, timings: part.view.timings,
      map: () => {
        const { field, stride } = numbers();
        return {
          layout: L.current(), frame: state.frame, moduleFrame: state.moduleFrame, legend: state.legend, after: state.after,
          followed: state.followed, ships: state.ships ? Array.from(state.ships) : [], field, stride,
          pointed: state.pointed, keyShip: state.keyShip, zoom: state.zoom, labels: part.draw.labels(),
          crowd: part.draw.crowd(), look: part.module.look(L.dark()),
          tooltips: Array.from({ length: state.count }, (_, i) => text('tooltip', i)),
        };
      },
      toPage: (x, y) => {
        const box = L.measure();
        return { x: box.left + L.px(x), y: box.top + L.py(y), perPixel: 1 / L.current().s };
      },
    };
    part.downloads.refresh();
    document.body.dataset.ready = 'true';
    part.files.early();
  },
  (e) => {
    const alert = $('load-alert');
    alert.textContent = 'rimview: the page could not start its module: ' + (e && e.message ? e.message : e);
    alert.hidden = false;
  });
return {};
