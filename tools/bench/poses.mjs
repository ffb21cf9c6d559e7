// Runs the pose-cycle workload natively and as wasm under node: CPU time per frame tick of 8
// layers of 300 moving strokes drawn live and with the pose cycle on, and the time the cycle
// spends drawing its sets. Each side runs RUNS times; the figures are the runs' medians.
import { execFileSync } from 'node:child_process';

const [nativeDir, wasmDir] = process.argv.slice(2);
if (!nativeDir || !wasmDir) {
  console.error('usage: poses.mjs <native build dir> <wasm build dir>');
  process.exit(2);
}

const RUNS = 3;
// The engine's diagnostic lines (standard error) are left out.
const run = (command, args) =>
  JSON.parse(
    execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim(),
  );
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const runs = (command, args) => {
  const results = Array.from({ length: RUNS }, () => run(command, args));
  return Object.fromEntries(Object.keys(results[0]).map((k) => [k, median(results.map((r) => r[k]))]));
};

const native = runs(`${nativeDir}/tools/bench/pose_workload`, []);
const wasm = runs('node', ['--no-experimental-fetch', `${wasmDir}/tools/bench/pose_workload.js`]);
const ms = (p50, p95, mean) =>
  `${p50.toFixed(2)} (${p95.toFixed(2)}) ${mean.toFixed(2).padStart(6)}`;
console.log(
  `pose cycle: ${native.layers} layers x ${native.strokes_per_layer} moving strokes, ` +
    `median of ${RUNS} runs; CPU ms per tick at 60 fps: p50 (p95) mean\n` +
    `${''.padEnd(8)} ${'live'.padStart(22)} ${'pose cycle'.padStart(22)} ${'sets drawn in'.padStart(14)}`,
);
for (const [side, r] of [
  ['native', native],
  ['wasm', wasm],
]) {
  console.log(
    `${side.padEnd(8)} ${ms(r.off_p50, r.off_p95, r.off_mean).padStart(22)} ` +
      `${ms(r.on_p50, r.on_p95, r.on_mean).padStart(22)} ${`${r.on_fill_ms.toFixed(0)} ms`.padStart(14)}`,
  );
}
