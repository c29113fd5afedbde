// Lumivex playground: the scene editor, the sample menu, and the picture
// rendered by the browser module in several Web Workers. Each worker takes
// every n-th line; the lines go into one picture, byte for byte the TGA
// file the command line writes, and the workers' counters are summed for
// the final report.
import { EditorState } from '@codemirror/state';
import { EditorView, keymap, lineNumbers, highlightActiveLine } from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { syntaxHighlighting, defaultHighlightStyle } from '@codemirror/language';
import { setDiagnostics, lintGutter } from '@codemirror/lint';
import { sceneLanguage } from './scene-language.js';
import { Samples } from './samples.js';

const $ = (id) => document.getElementById(id);
const RenderDelay = 600; // ms of quiet in the editor before a render on edit

const parameters = new URLSearchParams(location.search);
const workerCount = Math.max(1, Math.min(16,
  Number(parameters.get('workers')) || Math.min(navigator.hardwareConcurrency || 4, 8)));

// ---- the editor ----------------------------------------------------------

let editTimer = 0;
const editor = new EditorView({
  parent: $('editor'),
  state: EditorState.create({
    doc: Samples[0].text,
    extensions: [
      lineNumbers(), highlightActiveLine(), history(), lintGutter(),
      keymap.of([...defaultKeymap, ...historyKeymap,
        { key: 'Mod-Enter', run: () => { render(); return true; } }]),
      sceneLanguage, syntaxHighlighting(defaultHighlightStyle),
      EditorView.updateListener.of((update) => {
        if (!update.docChanged || !$('live').checked) return;
        clearTimeout(editTimer);
        editTimer = setTimeout(render, RenderDelay);
      }),
    ],
  }),
});

for (const [k, sample] of Samples.entries()) $('sample').add(new Option(sample.name, String(k)));
$('sample').addEventListener('change', () => {
  const sample = Samples[Number($('sample').value)];
  editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: sample.text } });
  render();
});

// An error line of the program ("name: 12: message") marked at its line.
function markError(consoleText) {
  const found = /^[^\n]*?: (\d+): ([^\n]*)$/m.exec(consoleText);
  if (!found) {
    editor.dispatch(setDiagnostics(editor.state, []));
    return null;
  }
  const number = Math.min(Math.max(1, Number(found[1])), editor.state.doc.lines);
  const line = editor.state.doc.line(number);
  editor.dispatch(setDiagnostics(editor.state,
    [{ from: line.from, to: line.to, severity: 'error', message: found[2] }]));
  return { line: number, message: found[2] };
}

// ---- the workers ---------------------------------------------------------

let workers = [];
let busy = false;
let run = 0;

function startWorkers() {
  workers = Array.from({ length: workerCount }, () => new Worker('render-worker.js'));
}

function sceneName() {
  const sample = Samples[Number($('sample').value)];
  return sample ? sample.name : 'scene.scn';
}

// One render: every worker's share, then the report from worker 0.
function render() {
  clearTimeout(editTimer);
  if (busy) { // the picture being rendered is of an older text: its workers go
    for (const worker of workers) worker.terminate();
    startWorkers();
  }
  busy = true;
  const thisRun = ++run;
  const started = performance.now();
  const request = {
    kind: 'render', run: thisRun, name: sceneName(), text: editor.state.doc.toString(),
    width: $('width').value.trim(), height: $('height').value.trim(), stride: workers.length,
  };
  const state = { lines: new Map(), width: 0, height: 0, done: 0, results: [] };
  document.body.dataset.state = 'rendering';
  $('progress').value = 0;
  $('status').textContent = 'Rendering…';
  workers.forEach((worker, offset) => {
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.run !== thisRun) return;
      if (message.kind === 'picture') sizePicture(state, message);
      else if (message.kind === 'line') drawLine(state, message);
      else if (message.kind === 'done') {
        state.results[offset] = message;
        if (++state.done === workers.length) finish(state, thisRun, started);
      } else if (message.kind === 'report') showResult(state, message.text, started);
    };
    worker.postMessage({ ...request, offset });
  });
}

function sizePicture(state, message) {
  if (state.width) return;
  state.width = message.width;
  state.height = message.height;
  const canvas = $('picture');
  canvas.width = message.width;
  canvas.height = message.height;
  applyZoom();
}

function drawLine(state, message) {
  state.lines.set(message.y, message.bytes);
  const width = state.width;
  const context = $('picture').getContext('2d');
  const pixels = context.createImageData(width, 1);
  for (let x = 0; x < width; ++x) {
    pixels.data[4 * x] = message.bytes[3 * x + 2];
    pixels.data[4 * x + 1] = message.bytes[3 * x + 1];
    pixels.data[4 * x + 2] = message.bytes[3 * x];
    pixels.data[4 * x + 3] = 255;
  }
  context.putImageData(pixels, 0, message.y);
  $('progress').value = state.lines.size / state.height;
}

// The run's outcome: the first line in order whose trace failed ends the
// picture there, as it ends the command line's file; a failure before any
// line (the scene's own errors) is the same in every worker.
function finish(state, thisRun, started) {
  const first = state.results[0];
  let failed = null;
  for (const result of state.results) {
    if (result.status === 0) continue;
    if (result.failedLine < 0) { failed = failed && failed.failedLine < 0 ? failed : result; break; }
    if (!failed || result.failedLine < failed.failedLine) failed = result;
  }
  const width = first.width;
  const height = first.height;
  const lineCount = failed ? Math.max(0, failed.failedLine) : height;
  state.tga = first.header ? assembleTga(first.header, state.lines, width, lineCount) : null;
  state.status = failed ? failed.status : 0;
  if (failed) {
    state.console = failed.console;
    showResult(state, '', started);
    return;
  }
  state.console = first.console;
  const counters = new Array(12).fill(0);
  for (const result of state.results) result.counters.forEach((value, k) => { counters[k] += value; });
  workers[0].postMessage({ kind: 'report', run: thisRun, counters });
}

function assembleTga(header, lines, width, count) {
  const bytes = new Uint8Array(header.length + 3 * width * count);
  bytes.set(header, 0);
  for (let y = 0; y < count; ++y) bytes.set(lines.get(y), header.length + 3 * width * y);
  return bytes;
}

function showResult(state, report, started) {
  busy = false;
  const text = state.console + report;
  const error = state.status === 0 ? null : markError(text);
  if (state.status === 0) editor.dispatch(setDiagnostics(editor.state, []));
  $('report').textContent = text.replace(/\x1b\[H\x1b\[2J/g, '');
  $('progress').value = state.status === 0 ? 1 : $('progress').value;
  const seconds = ((performance.now() - started) / 1000).toFixed(2);
  $('status').textContent = state.status === 0
    ? `Rendered in ${seconds} s on ${workers.length} worker${workers.length > 1 ? 's' : ''}`
    : `Exit status ${state.status}${error ? `: line ${error.line}: ${error.message}` : ''}`;
  window.lumivexLastRun = { status: state.status, stdout: text, tga: state.tga, error, seconds: Number(seconds) };
  $('download-tga').disabled = !state.tga;
  $('download-png').disabled = !state.tga || state.status !== 0;
  document.body.dataset.state = 'done';
  document.body.dataset.run = String(run);
}

// ---- picture, zoom and downloads -----------------------------------------

function applyZoom() {
  const zoom = Number($('zoom').value);
  const canvas = $('picture');
  canvas.style.width = `${canvas.width * zoom}px`;
  canvas.style.height = `${canvas.height * zoom}px`;
}
$('zoom').addEventListener('change', applyZoom);

function baseName() { return sceneName().replace(/\.[^.]*$/, ''); }

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

$('download-tga').addEventListener('click', () => {
  const last = window.lumivexLastRun;
  if (last && last.tga) download(new Blob([last.tga], { type: 'image/x-tga' }), `${baseName()}.tga`);
});
$('download-png').addEventListener('click', () => {
  $('picture').toBlob((blob) => download(blob, `${baseName()}.png`), 'image/png');
});

$('render').addEventListener('click', render);
for (const field of ['width', 'height']) {
  $(field).addEventListener('input', () => {
    if (!$('live').checked) return;
    clearTimeout(editTimer);
    editTimer = setTimeout(render, RenderDelay);
  });
}

// The page works offline once loaded: a service worker keeps its files.
if ('serviceWorker' in navigator && location.protocol !== 'file:') {
  navigator.serviceWorker.register('offline.js').catch(() => {});
}

window.lumivexEditor = editor; // for the page's own tests
startWorkers();
render();
