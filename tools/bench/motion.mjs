// Runs the moving-stroke refresh natively and as wasm under node, side by side: CPU time per
// frame with the throttle off, how often strokes keep their items, and the rebuild divisor the
// throttle settles on under that load.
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
const STROKES = 300;
console.log(
  `moving strokes (${STROKES} x 200 points)   ms/frame p50 (p95)   reused   divisor   wasm/native`,
);
for (const style of ['sine', 'boil']) {
  const native = run(`${nativeDir}/tools/bench/motion_workload`, [style, String(STROKES)]);
  const wasm = run('node', [
    '--no-experimental-fetch',
    `${wasmDir}/tools/bench/motion_workload.js`,
    style,
    String(STROKES),
  ]);
  for (const [side, r] of [
    ['native', native],
    ['wasm', wasm],
  ]) {
    const label = `${style} ${side}`.padEnd(34);
    const ms = `${r.frame_ms_p50.toFixed(2)} (${r.frame_ms_p95.toFixed(2)})`.padStart(20);
    const reuse = `${(100 * r.reuse_ratio).toFixed(0)} %`.padStart(8);
    const ratio = side === 'wasm' ? (wasm.frame_ms_p50 / native.frame_ms_p50).toFixed(2) : '';
    console.log(`${label} ${ms} ${reuse} ${String(r.divisor).padStart(9)} ${ratio.padStart(13)}`);
  }
}
