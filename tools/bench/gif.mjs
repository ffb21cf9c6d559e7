// The CPU side of one exported 1080 x 1080 GIF frame, natively and as wasm under node, side by
// side: palette (NeuQuant), mapping (look-up and blue-noise dithering), LZW; and the one-time
// blue-noise generation.
import { execFileSync } from 'node:child_process';

const [nativeDir, wasmDir] = process.argv.slice(2);
if (!nativeDir || !wasmDir) {
  console.error('usage: gif.mjs <native build dir> <wasm build dir>');
  process.exit(2);
}

const run = (command, args) => JSON.parse(execFileSync(command, args, { encoding: 'utf8' }).trim());
const native = run(`${nativeDir}/tools/bench/gif_workload`, []);
const wasm = run('node', ['--no-experimental-fetch', `${wasmDir}/tools/bench/gif_workload.js`]);
console.log('GIF frame 1080 x 1080   native ms     wasm ms   wasm/native');
for (const [label, key] of [
  ['palette build', 'palette_ms'],
  ['map frame', 'map_ms'],
  ['LZW', 'lzw_ms'],
  ['frame total', 'total_ms'],
  ['blue noise (once)', 'blue_noise_ms'],
]) {
  console.log(
    `${label.padEnd(22)} ${native[key].toFixed(2).padStart(10)} ${wasm[key].toFixed(2).padStart(11)} ${(
      wasm[key] / native[key]
    )
      .toFixed(2)
      .padStart(13)}`,
  );
}
console.log(`LZW bytes: native ${native.lzw_bytes}, wasm ${wasm.lzw_bytes}`);
