// The pressure envelope (outline points from input samples) beside the perfect-freehand package's
// getStroke on the same strokes in one run: ours natively and as wasm under node, the package in
// this node process. Prints the time per outline and how many times faster ours is.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { getStroke } from 'perfect-freehand';

const [nativeDir, wasmDir] = process.argv.slice(2);
if (!nativeDir || !wasmDir) {
  console.error('usage: envelope.mjs <native build dir> <wasm build dir>');
  process.exit(2);
}

const SIZE = 16;
const OPTIONS = { size: SIZE, thinning: 0.5, smoothing: 0.5, streamline: 0.3 };

// A hand-drawn-looking path sampled about every 2 px, with mouse pressure.
function stroke(count) {
  const points = [];
  let x = 40;
  let y = 300;
  let heading = 0;
  for (let i = 0; i < count; ++i) {
    heading += 0.08 * Math.sin(i * 0.05) + (i % 97 < 8 ? 0.35 : 0);
    x += 2 * Math.cos(heading);
    y += 2 * Math.sin(heading);
    points.push([Math.fround(x), Math.fround(y), 0.5]);
  }
  return points;
}

const strokes = [
  ['short (16 points)', stroke(16)],
  ['200 points', stroke(200)],
  ['5,000 points', stroke(5000)],
];

function encode(list) {
  const floats = list.reduce((n, [, s]) => n + 1 + 3 * s.length, 1);
  const view = new DataView(new ArrayBuffer(4 * floats));
  let at = 0;
  view.setUint32(at, list.length, true);
  at += 4;
  for (const [, s] of list) {
    view.setUint32(at, s.length, true);
    at += 4;
    for (const p of s) for (const v of p) (view.setFloat32(at, v, true), (at += 4));
  }
  return new Uint8Array(view.buffer);
}

function timePackage(points) {
  // Warm the JIT up first, so the package is timed at its best.
  const warmUntil = process.hrtime.bigint() + 200_000_000n;
  while (process.hrtime.bigint() < warmUntil) getStroke(points, OPTIONS);
  let calls = 1;
  let best = Infinity;
  let outline = 0;
  for (let round = 0; round < 8; ++round) {
    const start = process.hrtime.bigint();
    for (let c = 0; c < calls; ++c) outline = getStroke(points, OPTIONS).length;
    const ns = Number(process.hrtime.bigint() - start);
    if (round === 0) {
      calls = Math.max(1, Math.floor(20e6 / Math.max(ns, 1)));
      continue;
    }
    best = Math.min(best, ns / calls);
  }
  return { ns: best, outline };
}

const folder = mkdtempSync(join(tmpdir(), 'scrivel-envelope-'));
try {
  const input = join(folder, 'strokes.bin');
  writeFileSync(input, encode(strokes));
  const run = (command, args) => JSON.parse(execFileSync(command, args, { encoding: 'utf8' }).trim());
  const native = run(`${nativeDir}/tools/bench/envelope_workload`, [input, String(SIZE)]);
  const wasm = run('node', ['--no-experimental-fetch', `${wasmDir}/tools/bench/envelope_workload.js`, input, String(SIZE)]);
  const peer = strokes.map(([, s]) => timePackage(s));

  const pad = (text, width) => String(text).padStart(width);
  console.log('pressure envelope   perfect-freehand µs   native µs   wasm µs   native ×   wasm ×   outline pts (ours / package)');
  strokes.forEach(([label], i) => {
    const us = (ns) => (ns / 1000).toFixed(2);
    console.log(
      `${label.padEnd(19)} ${pad(us(peer[i].ns), 20)} ${pad(us(native[i].ns), 11)} ${pad(us(wasm[i].ns), 9)} ` +
        `${pad((peer[i].ns / native[i].ns).toFixed(2), 9)} ${pad((peer[i].ns / wasm[i].ns).toFixed(2), 8)}   ` +
        `${native[i].outline} / ${peer[i].outline}`,
    );
  });
} finally {
  rmSync(folder, { recursive: true, force: true });
}
