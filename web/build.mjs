// Builds the playground into a static folder: the page bundled with its
// editor, the browser module, the sample scenes and the offline worker.
//   node build.mjs <engine folder with lumivex_web.js/.wasm> <out folder>
import { build } from 'esbuild';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [engine, out] = process.argv.slice(2);
if (!engine || !out) {
  console.error('usage: node build.mjs ENGINE_FOLDER OUT_FOLDER');
  process.exit(2);
}

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

// The sample scenes, in the menu's order: the demo first.
const sceneFolder = join(here, '..', 'scenes');
const names = readdirSync(sceneFolder).filter((name) => name.endsWith('.scn'))
  .sort((a, b) => (a === 'demo.scn' ? -1 : b === 'demo.scn' ? 1 : a.localeCompare(b)));
const samples = names.map((name) => ({ name, text: readFileSync(join(sceneFolder, name), 'latin1') }));

await build({
  entryPoints: [join(here, 'src', 'main.js')],
  bundle: true,
  minify: true,
  format: 'iife',
  target: ['chrome100', 'firefox100'],
  outfile: join(out, 'app.js'),
  legalComments: 'eof',
  plugins: [{
    name: 'samples',
    setup(builder) {
      builder.onResolve({ filter: /\/samples\.js$/ }, () => ({ path: 'samples', namespace: 'samples' }));
      builder.onLoad({ filter: /.*/, namespace: 'samples' },
        () => ({ contents: `export const Samples = ${JSON.stringify(samples)};`, loader: 'js' }));
    },
  }],
});

for (const file of ['index.html', 'style.css', 'render-worker.js']) copyFileSync(join(here, 'src', file), join(out, file));
for (const file of ['lumivex_web.js', 'lumivex_web.wasm']) copyFileSync(join(engine, file), join(out, file));

// The offline worker lists every file, under a version that changes with them.
const files = readdirSync(out).sort();
const version = createHash('sha256');
for (const file of files) version.update(file).update(readFileSync(join(out, file)));
const offline = readFileSync(join(here, 'src', 'offline.js'), 'utf8')
  .replace("'@VERSION@'", JSON.stringify(`lumivex-${version.digest('hex').slice(0, 16)}`))
  .replace("'@FILES@'", JSON.stringify(['./', ...files]));
writeFileSync(join(out, 'offline.js'), offline);
console.log(`The page is in ${out} (${files.length + 1} files)`);
