// Runs the PNG encoder workload natively and as wasm under node and prints, per picture, the
// best encode time of each, the wasm/native ratio and the file sizes (which must agree).
import { execFileSync } from 'node:child_process';

const [nativeDir, wasmDir] = process.argv.slice(2);
if (!nativeDir || !wasmDir) {
  console.error('usage: png.mjs <native build dir> <wasm build dir>');
  process.exit(2);
}

const lines = (command, args) =>
  execFileSync(command, args, { encoding: 'utf8' })
    .trim()
    .split('\n')
    .map((line) => JSON.parse(line));
const native = lines(`${nativeDir}/tools/bench/png_workload`, []);
const wasm = lines('node', ['--no-experimental-fetch', `${wasmDir}/tools/bench/png_workload.js`]);
console.log('PNG encode               native ms    wasm ms   wasm/native   bytes');
native.forEach((mine, i) => {
  const theirs = wasm[i];
  const sameBytes = mine.bytes === theirs.bytes ? String(mine.bytes) : `${mine.bytes} vs ${theirs.bytes} (differ!)`;
  console.log(
    `${mine.picture.padEnd(22)} ${mine.best_ms.toFixed(2).padStart(10)} ${theirs.best_ms.toFixed(2).padStart(10)} ${(
      theirs.best_ms / mine.best_ms
    )
      .toFixed(2)
      .padStart(13)}   ${sameBytes}`,
  );
});
