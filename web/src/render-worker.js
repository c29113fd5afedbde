// Lumivex: one Web Worker of the page. It holds one browser module and
// renders its share of a picture's lines on request:
//   {kind: 'render', run, name, text, width, height, offset, stride}
// posts {kind: 'picture', run, width, height} once the scene is read,
// {kind: 'line', run, y, bytes} for each finished line, then
//   {kind: 'done', run, status, console, failedLine, width, height, counters, header}
// and answers {kind: 'report', run, counters} with {kind: 'report', run, text}.
/* global createLumivex, importScripts */
importScripts('lumivex_web.js');

let current = 0; // the run whose lines are being handed over
const ready = createLumivex({
  onPicture(width, height) {
    postMessage({ kind: 'picture', run: current, width, height });
  },
  onLine(y, bytes) {
    postMessage({ kind: 'line', run: current, y, bytes }, [bytes.buffer]);
  },
  print() {},
  printErr() {},
});

const decoder = new TextDecoder('latin1');

function readConsole(module) {
  return decoder.decode(module.FS.readFile('/console.txt'));
}

function arguments_(request) {
  const list = [request.name, '-s'];
  if (request.width) list.push(`-w${request.width}`);
  if (request.height) list.push(`-h${request.height}`);
  return list.join('\n');
}

function render(module, request) {
  current = request.run;
  const FS = module.FS;
  // The scene is a file of its own folder, so that a run sees no file of
  // the run before it, and the picture file the scene names goes there too.
  try { FS.mkdir('/run'); } catch (error) { /* made by an earlier run */ }
  for (const name of FS.readdir('/run')) if (name !== '.' && name !== '..') FS.unlink(`/run/${name}`);
  FS.chdir('/run');
  FS.writeFile(request.name, request.text);
  const status = module.ccall('lumivex_render_share', 'number', ['string', 'number', 'number'],
    [arguments_(request), request.offset, request.stride]);
  const size = module.ccall('lumivex_picture_size', 'number', [], []);
  const counters = Array.from(new Float64Array(module.HEAPF64.buffer,
    module.ccall('lumivex_share_counters', 'number', [], []), 12));
  // The picture file the engine opened holds the header it wrote.
  let header = null;
  for (const name of FS.readdir('/run')) {
    if (/\.tga$/i.test(name)) header = FS.readFile(name).slice(0, 18);
  }
  postMessage({
    kind: 'done', run: request.run, status, console: readConsole(module),
    failedLine: module.ccall('lumivex_failed_line', 'number', [], []),
    width: size & 0xffff, height: size >>> 16, counters, header,
  });
}

function report(module, request) {
  const at = module._malloc(8 * 12);
  module.HEAPF64.set(request.counters, at / 8);
  module.ccall('lumivex_final_report', 'number', ['number'], [at]);
  module._free(at);
  postMessage({ kind: 'report', run: request.run, text: readConsole(module) });
}

onmessage = async (event) => {
  const module = await ready;
  if (event.data.kind === 'render') render(module, event.data);
  else if (event.data.kind === 'report') report(module, event.data);
};
