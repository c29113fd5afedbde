// Lumivex playground in headless Chromium: every sample scene rendered by
// the page gives the command line's TGA bytes and report, at several
// worker counts; an error scene is marked at its line with the program's
// message. Saves a screenshot of the page for the README.
//   LUMIVEX_SITE=build-web/site LUMIVEX_NATIVE=build/lumivex node --test web/test/
// LUMIVEX_BROWSER=firefox runs the same in Firefox (FIREFOX names its
// program), but for the offline run and the screenshot, which are
// Chromium's.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';
import { serve } from '../static-server.mjs';

const root = resolve(import.meta.dirname, '..', '..');
const site = resolve(process.env.LUMIVEX_SITE || join(root, 'build-web', 'site'));
const native = resolve(process.env.LUMIVEX_NATIVE || join(root, 'build', 'lumivex'));
const firefox = process.env.LUMIVEX_BROWSER === 'firefox';
const launchOptions = firefox
  ? { browser: 'firefox', executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr', headless: true }
  : {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-dev-shm-usage'],
  };
const screenshot = process.env.LUMIVEX_SCREENSHOT || join(root, 'docs', 'playground.png');
const samples = readdirSync(join(root, 'scenes')).filter((name) => name.endsWith('.scn')).sort();

let server;
let browser;
let base;
const work = mkdtempSync(join(tmpdir(), 'lumivex-page-'));

before(async () => {
  server = await serve(site);
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await puppeteer.launch(launchOptions);
});

after(async () => {
  await browser?.close();
  server?.close();
  rmSync(work, { recursive: true, force: true });
});

// The command line's output for a scene text under a name, with options.
function runNative(name, text, options = []) {
  const folder = mkdtempSync(join(work, 'native-'));
  writeFileSync(join(folder, name), text, 'latin1');
  const result = spawnSync(native, [name, '-s', ...options], { cwd: folder, encoding: 'latin1' });
  const image = readdirSync(folder).find((file) => /\.tga$/i.test(file));
  return {
    status: result.status,
    stdout: result.stdout,
    tga: image ? readFileSync(join(folder, image)) : null,
  };
}

async function openPage(workers) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.goto(`${base}?workers=${workers}`, { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.state === 'done', { timeout: 60000 });
  page.problems = problems;
  return page;
}

// Starts a render with the page's own controls and waits for its outcome.
async function renderWith(page, action) {
  const before = await page.evaluate(() => Number(document.body.dataset.run));
  await action();
  await page.waitForFunction((run) => document.body.dataset.state === 'done'
    && Number(document.body.dataset.run) > run, { timeout: 120000 }, before);
  return page.evaluate(() => {
    const last = window.lumivexLastRun;
    return {
      status: last.status,
      stdout: last.stdout,
      tga: last.tga ? btoa(Array.from(last.tga, (byte) => String.fromCharCode(byte)).join('')) : null,
      error: last.error,
    };
  });
}

function assertSameAsNative(got, expected, what) {
  assert.equal(got.status, expected.status, `${what}: exit status`);
  assert.equal(got.stdout, expected.stdout, `${what}: console text`);
  if (expected.tga === null) {
    assert.equal(got.tga, null, `${what}: no picture`);
    return;
  }
  assert.ok(got.tga, `${what}: a picture`);
  assert.ok(Buffer.from(got.tga, 'base64').equals(expected.tga), `${what}: TGA bytes`);
}

// Puts a scene into the editor; `click` renders at once, else the render
// on edit does, a moment later.
function typeScene(page, text, click = true) {
  return renderWith(page, () => page.evaluate((scene, now) => {
    const editor = window.lumivexEditor;
    editor.dispatch({ changes: { from: 0, to: editor.state.doc.length, insert: scene } });
    if (now) document.getElementById('render').click();
  }, text, click));
}

async function chooseSample(page, name) {
  const index = await page.evaluate((wanted) =>
    [...document.querySelectorAll('#sample option')].find((o) => o.textContent === wanted).value, name);
  const shown = await page.$eval('#sample', (menu) => menu.value);
  return renderWith(page, () => (shown === index ? page.click('#render') : page.select('#sample', index)));
}

test('every sample scene gives the command line\'s bytes, on 1 and on 4 workers', async () => {
  for (const workers of [1, 4]) {
    const page = await openPage(workers);
    for (const name of samples) {
      const got = await chooseSample(page, name);
      assertSameAsNative(got, runNative(name, readFileSync(join(root, 'scenes', name), 'latin1')),
        `${name} on ${workers} workers`);
    }
    assert.deepEqual(page.problems, []);
    await page.close();
  }
});

test('the width and height fields act as -w and -h, a bad value as the command line takes it', async () => {
  const page = await openPage(3);
  const demo = readFileSync(join(root, 'scenes', 'demo.scn'), 'latin1');
  const cases = [['97', '31', ['-w97', '-h31']], ['13', '', ['-w13']], ['x', '', ['-wx']]];
  for (const [width, height, options] of cases) {
    const got = await renderWith(page, async () => {
      await page.evaluate((w, h) => {
        document.getElementById('width').value = w;
        document.getElementById('height').value = h;
      }, width, height);
      await page.click('#render');
    });
    const expected = runNative('demo.scn', demo, options);
    assert.equal(got.status, expected.status, options.join(' '));
    assert.equal(got.stdout, expected.stdout, options.join(' '));
    if (expected.status === 0) assertSameAsNative(got, expected, options.join(' '));
  }
  await page.close();
});

test('an error in the scene is marked at its line with the program\'s message', async () => {
  const page = await openPage(2);
  const text = 'viewpoint {\n  from 0 0 -5 at 0 0 0 up 0 1 0\n  angle 40\n  resolution 40 30\n}\n'
    + 'light { 1 1 -1 0.1 0.1 0.1 }\nsurface { 1 0 0 0 0 0 0 0 0 1 }\nsphere { 0 0 0 bogus }\n';
  const got = await typeScene(page, text, false);
  const expected = runNative('demo.scn', text);
  assert.notEqual(expected.status, 0);
  assert.equal(got.status, expected.status);
  assert.equal(got.stdout, expected.stdout);
  const message = /: 8: (.*)$/m.exec(expected.stdout);
  assert.ok(message, `the command line names line 8: ${expected.stdout}`);
  assert.deepEqual(got.error, { line: 8, message: message[1] });
  await page.waitForSelector('.cm-lintRange-error');
  const marked = await page.evaluate(() => {
    const range = document.querySelector('.cm-lintRange-error');
    const line = range.closest('.cm-line');
    return [...document.querySelectorAll('.cm-content .cm-line')].indexOf(line) + 1;
  });
  assert.equal(marked, 8);
  await page.close();
});

// A run that stops in a line keeps the lines above it, whichever worker
// traced the failing line; one that stops before any keeps what the
// command line keeps. (The scenes are those of the differential test's
// errors: overflows in lines 11, 6 and 0, no resolution, no camera.)
test('a run that stops gives the command line\'s console, status and partial picture', async () => {
  const plain = 'surface { 0.5 0.5 0.5 0.1 0.1 0.1 0.5 0.5 0.5 10 }\nlight { 5 5 -5 0.1 0.1 0.1 }\n';
  const overflow = 'surface { 1e300 1e300 1e300 0 0 0 0 0 0 0 }\nlight { 0 0 -5 1e300 1e300 1e300 }\n';
  const view = 'viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1.25 resolution 20 16 }\n';
  const scenes = [
    `${view}${plain}plane { 0 0 -1 3 }\n${overflow}sphere { 0 -1.2 0 0.5 }\n${plain}sphere { 1 1 0 0.3 }\n`,
    `${view}${overflow}sphere { 0 0 -15 3 }\nsurface { 0 0 0 0 0 0 1 1 1 0 }\nplane { 0 0 -1 3 }\n`,
    `${view}${overflow}sphere { 0 0 0 3 }\n`,
    `viewpoint { from 0 0 -5 at 0 0 0 up 0 1 0 angle 60 aspect 1 }\n${plain}sphere { 0 0 0 1 }\n`,
    `viewpoint { from 1 2 3 at 1 2 3 up 0 1 0 angle 60 aspect 1 resolution 20 16 }\n${plain}sphere { 0 0 0 1 }\n`,
  ];
  const page = await openPage(3);
  for (const [k, text] of scenes.entries()) {
    const expected = runNative('demo.scn', text);
    assert.notEqual(expected.status, 0, `scene ${k} fails`);
    assertSameAsNative(await typeScene(page, text), expected, `scene ${k}`);
  }
  await page.close();
});

test('once loaded, the page renders with the network gone', { skip: firefox }, async () => {
  const page = await openPage(2);
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.reload({ waitUntil: 'load' }); // the offline worker now holds every file
  await page.waitForFunction(() => document.body.dataset.state === 'done', { timeout: 60000 });
  await page.setOfflineMode(true);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.state === 'done', { timeout: 60000 });
  const got = await chooseSample(page, 'demo.scn');
  assertSameAsNative(got, runNative('demo.scn', readFileSync(join(root, 'scenes', 'demo.scn'), 'latin1')),
    'demo.scn offline');
  await page.setOfflineMode(false);
  await page.close();
});

test('the page saves its screenshot with the demo rendered', { skip: firefox }, async () => {
  const page = await openPage(4);
  await page.setViewport({ width: 1280, height: 760 });
  await chooseSample(page, 'demo.scn');
  await page.screenshot({ path: screenshot });
  assert.ok(existsSync(screenshot));
  await page.close();
});
