// Runs the moving-stroke refresh natively and as wasm under node, side by side: CPU time per
// frame with the throttle off (median, 95th percentile, mean), how often strokes keep their
// items, CPU time per frame tick with the throttle on, and the rebuild divisor the throttle
// settles on under that load. Each side runs RUNS times; the figures are the runs' medians.
import { execFileSync } from 'node:child_process';

const [nativeDir, wasmDir] = process.argv.slice(2);
if (!nativeDir || !wasmDir) {
  console.error('usage: motion.mjs <native build dir> <wasm build dir>');
  process.exit(2);
}

// The engine's diagnostic lines (standard error) are left out.
const run = (command, args) =>
  JSON.parse(
    execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim(),
  );
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
// The median of each figure over several runs: the machine may be busy with other work.
const runs = (command, args) => {
  const results = Array.from({ length: RUNS }, () => run(command, args));
  return Object.fromEntries(
    Object.keys(results[0]).map((key) => [
      key,
      typeof results[0][key] === 'number' ? median(results.map((r) => r[key])) : results[0][key],
    ]),
  );
};
const STROKES = 300;
const RUNS = 5;
const ms = (p50, p95) => `${p50.toFixed(2)} (${p95.toFixed(2)})`;
console.log(
  `moving strokes (${STROKES} x 200 points, median of ${RUNS} runs); ms: p50 (p95)\n` +
    `${''.padEnd(21)} ${'frame, no throttle'.padStart(19)} ${'mean'.padStart(6)} ` +
    `${'reused'.padStart(7)} ${'frame tick'.padStart(15)} ${'divisor'.padStart(8)} ` +
    `${'wasm/native p50 (p95)'.padStart(22)}`,
);
// The plain envelope in a stroke-moving and a stepping style, the circle and hair brushes moving
// every frame, then the particle and nature brushes on still paths (they move by their own clock).
for (const [style, brush] of [
  ['sine', 'envelope'],
  ['boil', 'envelope'],
  ['sine', 'shaggy'],
  ['sine', 'bristles'],
  ['sine', 'dabs'],
  ['still', 'particles'],
  ['still', 'grass'],
  ['still', 'butterflies'],
]) {
  const native = runs(`${nativeDir}/tools/bench/motion_workload`, [style, String(STROKES), brush]);
  const wasm = runs('node', [
    '--no-experimental-fetch',
    `${wasmDir}/tools/bench/motion_workload.js`,
    style,
    String(STROKES),
    brush,
  ]);
  const name = brush === 'envelope' ? style : `${style} ${brush}`;
  for (const [side, r] of [
    ['native', native],
    ['wasm', wasm],
  ]) {
    const ratio =
      side === 'wasm'
        ? ms(wasm.frame_ms_p50 / native.frame_ms_p50, wasm.frame_ms_p95 / native.frame_ms_p95)
        : '';
    console.log(
      `${`${name} ${side}`.padEnd(21)} ${ms(r.frame_ms_p50, r.frame_ms_p95).padStart(19)} ` +
        `${r.frame_ms_mean.toFixed(2).padStart(6)} ` +
        `${`${(100 * r.reuse_ratio).toFixed(0)} %`.padStart(7)} ` +
        `${ms(r.tick_ms_p50, r.tick_ms_p95).padStart(15)} ${String(r.divisor).padStart(8)} ` +
        `${ratio.padStart(22)}`,
    );
  }
}
