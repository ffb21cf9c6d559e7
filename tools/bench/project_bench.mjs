// Saves and loads one generated large project with the native engine and the WebAssembly engine
// under node, and parses and serialises the same file with node's JSON.parse and JSON.stringify,
// in one run. Prints the medians and the ratios engine time / node time (lower is better).
//
//   node tools/bench/project_bench.mjs [--layers 50] [--strokes 100] [--points 200] [--runs 3]
//
// Needs build/release/tools/bench/project_timing (cmake --preset release) and
// build/wasm/tools/bench/project_timing.js (emcmake cmake --preset wasm).
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const options = {layers: 50, strokes: 100, points: 200, runs: 3};
const args = process.argv.slice(2);
for (let i = 0; i + 1 < args.length; i += 2) {
  const name = args[i].replace(/^--/, '');
  if (!(name in options)) throw new Error(`unknown option ${args[i]}`);
  options[name] = Number(args[i + 1]);
}
const timingArgs = Object.entries(options).flatMap(([name, value]) => [`--${name}`, `${value}`]);

function median(values) {
  return [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
}

function runTiming(command, commandArgs) {
  const text = execFileSync(command, commandArgs, {encoding: 'utf8', maxBuffer: 1 << 20});
  return JSON.parse(text.trim().split('\n').pop());
}

const work = mkdtempSync(join(tmpdir(), 'scrivel-bench-'));
try {
  const file = join(work, 'bench.scrivfile');
  const native = runTiming(join(root, 'build/release/tools/bench/project_timing'), [
    ...timingArgs,
    '--out',
    file,
  ]);
  const wasm = runTiming(process.execPath, [
    '--no-experimental-fetch',
    join(root, 'build/wasm/tools/bench/project_timing.js'),
    ...timingArgs,
  ]);

  const bytes = readFileSync(file);
  const parseMs = [];
  const stringifyMs = [];
  for (let run = 0; run < options.runs; run++) {
    const text = bytes.toString('utf8');
    let start = performance.now();
    const project = JSON.parse(text);
    parseMs.push(performance.now() - start);
    start = performance.now();
    JSON.stringify(project);
    stringifyMs.push(performance.now() - start);
  }
  const parse = median(parseMs);
  const stringify = median(stringifyMs);
  const mb = bytes.length / 1e6;
  const row = (name, loadMs, saveMs) =>
    `${name.padEnd(22)} load ${loadMs.toFixed(0).padStart(6)} ms (${(mb / (loadMs / 1000)).toFixed(0)} MB/s)` +
    `  save ${saveMs.toFixed(0).padStart(6)} ms (${(mb / (saveMs / 1000)).toFixed(0)} MB/s)`;
  console.log(
    `project: ${options.layers} layers × ${options.strokes} strokes × ${options.points} points, ` +
      `${mb.toFixed(1)} MB, median of ${options.runs}`,
  );
  console.log(row('node JSON.parse/stringify', parse, stringify));
  console.log(row('engine native', native.load_ms, native.save_ms));
  console.log(row('engine wasm (node)', wasm.load_ms, wasm.save_ms));
  console.log(
    `ratios (engine / node): native load ${(native.load_ms / parse).toFixed(2)}, ` +
      `native save ${(native.save_ms / stringify).toFixed(2)}, ` +
      `wasm load ${(wasm.load_ms / parse).toFixed(2)}, wasm save ${(wasm.save_ms / stringify).toFixed(2)}`,
  );
  if (native.bytes !== wasm.bytes) {
    console.log(`note: the wasm file has ${wasm.bytes} bytes, the native one ${native.bytes}`);
  }
} finally {
  rmSync(work, {recursive: true, force: true});
}
