// Runs the stroke-building workload natively and as wasm under node, side by side, and prints
// the time per sample and the wasm/native ratio for a short and a long drawing.
import { execFileSync } from 'node:child_process';

const [nativeDir, wasmDir] = process.argv.slice(2);
if (!nativeDir || !wasmDir) {
  console.error('usage: compare.mjs <native build dir> <wasm build dir>');
  process.exit(2);
}

const run = (command, args) => JSON.parse(execFileSync(command, args, { encoding: 'utf8' }).trim());
console.log('stroke building        native ns/sample   wasm ns/sample   wasm/native');
for (const strokes of [10, 150]) {
  const native = run(`${nativeDir}/tools/bench/stroke_workload`, [String(strokes)]);
  const wasm = run('node', ['--no-experimental-fetch', `${wasmDir}/tools/bench/stroke_workload.js`, String(strokes)]);
  const label = `${strokes} strokes x 400`.padEnd(22);
  console.log(
    `${label} ${native.ns_per_sample.toFixed(1).padStart(18)} ${wasm.ns_per_sample.toFixed(1).padStart(16)} ${(
      wasm.best_ms / native.best_ms
    )
      .toFixed(2)
      .padStart(13)}`,
  );
}
