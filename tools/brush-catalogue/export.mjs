// Exports the interface's brush catalogue as JSON (an array of {id, animation, render} in catalogue
// order) so the engine's tests can check that every brush's settings read and write back unchanged
// and draw, and `scrivel-cli sheet` can draw every brush with its animation preset.
// Usage: node tools/brush-catalogue/export.mjs [output path, default build/brush-catalogue.json]
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const output = resolve(process.argv[2] ?? resolve(root, 'build/brush-catalogue.json'));
const require = createRequire(import.meta.url);

// The catalogue is compiled on its own, as CommonJS, so node can load it without a bundler.
execFileSync(process.execPath, [require.resolve('typescript/bin/tsc'), '-p', resolve(here, 'tsconfig.json')], {
  stdio: 'inherit',
});
const { ALL_BRUSHES } = require(resolve(root, 'build/brush-catalogue-js/canvas/brushes/catalogue.js'));

const entries = ALL_BRUSHES.map(({ id, animation, render }) => ({ id, animation, render }));
mkdirSync(dirname(output), { recursive: true });
writeFileSync(output, `${JSON.stringify(entries, null, 2)}\n`);
console.log(`brush catalogue: ${entries.length} brushes -> ${output}`);
