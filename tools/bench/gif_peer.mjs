// Our GIF encoder beside ffmpeg's palettegen/paletteuse on the same frames: a 30-frame 800 x 800
// animation of several catalogue brushes, once opaque and once on a transparent background.
// scrivel-cli renders it as a lossless animated PNG; ffmpeg splits that into PNG frames (ffmpeg's
// input) and raw RGBA (ours, tools/bench/gif_frames_workload natively and as wasm). Both GIFs are
// decoded by ffmpeg and compared with the source frames laid over white: PSNR, file size and
// encode time side by side. ffmpeg's time is given whole and less its own PNG decoding.
//
// Like is compared with like where the two differ by design. ffmpeg's default dither diffuses the
// error while ours is ordered, so ffmpeg is also shown with ordered (bayer) and no dithering. Its
// alpha is a hard threshold while ours is dithered, which costs per-pixel PSNR on every soft edge
// without being worse to look at; the second PSNR column therefore counts only the pixels whose
// source alpha is 0 or 255, where both keep the alpha and only colour differs.
//
//   node tools/bench/gif_peer.mjs <native build dir> <wasm build dir>
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [nativeDir, wasmDir] = process.argv.slice(2);
if (!nativeDir || !wasmDir) {
  console.error('usage: gif_peer.mjs <native build dir> <wasm build dir>');
  process.exit(2);
}

const SIDE = 800;
const FRAMES = 30;
const FPS = 15;
const ROUNDS = 3;
const BRUSHES = ['stickyInk', 'watercolor', 'neon', 'charcoal', 'crayon', 'stardust', 'grass', 'chalk'];
const COLOURS = ['#1F3A93', '#2E86E4', '#E4572E', '#2E4053', '#CA6F1E', '#7D3C98', '#1E8449', '#B03A2E'];

const work = join(nativeDir, 'gif-peer');
rmSync(work, { recursive: true, force: true });
mkdirSync(work, { recursive: true });

// Each brush draws one wave across the canvas with its own motion preset.
function drawingScript() {
  const catalogue = JSON.parse(readFileSync('build/brush-catalogue.json', 'utf8'));
  const lines = [`#view ${SIDE} ${SIDE}`];
  BRUSHES.forEach((id, row) => {
    const brush = catalogue.find((entry) => entry.id === id);
    if (!brush) throw new Error(`no brush ${id} in the catalogue`);
    lines.push(JSON.stringify({ type: 'SetBrushRender', config: brush.render }));
    const animation = brush.animation ?? { amplitude: 0, speed: 0, frequency: 0, wavelength: 0 };
    lines.push(JSON.stringify({ type: 'SetAnimationParams', ...animation }));
    const y = 60 + row * 95;
    const at = (u) => [40 + u * (SIDE - 80), y + 30 * Math.sin(u * 6.2832), 0.35 + 0.55 * Math.sin(u * 3.1416)];
    const [x0, y0, p0] = at(0);
    lines.push(
      JSON.stringify({
        type: 'BeginStroke',
        x: x0,
        y: y0,
        pressure: p0,
        color: COLOURS[row],
        width: 14,
        opacity: 1,
        brush_id: id,
        is_eraser: false,
      }),
    );
    for (let i = 1; i < 60; i += 1) {
      const [x, yy, p] = at(i / 59);
      lines.push(`#touch 1 ${x.toFixed(2)} ${yy.toFixed(2)} ${p.toFixed(3)} 1.5708 0`);
    }
    lines.push('#touch 2 0 0 0.5 0 0');
  });
  return `${lines.join('\n')}\n`;
}

const run = (command, args, options = {}) =>
  execFileSync(command, args, { encoding: 'utf8', maxBuffer: 1 << 30, stdio: ['pipe', 'pipe', 'pipe'], ...options });
const ffmpeg = (args) => execFileSync('ffmpeg', ['-v', 'error', '-y', ...args], { maxBuffer: 1 << 30 });
const bestOf = (fn) => {
  let best = Infinity;
  for (let round = 0; round < ROUNDS; round += 1) {
    const start = process.hrtime.bigint();
    fn();
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return best;
};

// RGBA frames laid over white, as rgb24 bytes.
const overWhite = (rgba) => {
  const out = new Uint8Array((rgba.length / 4) * 3);
  for (let i = 0, o = 0; i < rgba.length; i += 4, o += 3) {
    const a = rgba[i + 3] / 255;
    for (let c = 0; c < 3; c += 1) out[o + c] = Math.round(rgba[i + c] * a + 255 * (1 - a));
  }
  return out;
};
// Over the rgb24 bytes of every pixel, or only of the pixels whose flag in `counted` is set.
const psnr = (reference, decoded, counted = null) => {
  if (reference.length !== decoded.length) return NaN;
  let sum = 0;
  let bytes = 0;
  for (let i = 0; i < reference.length; i += 1) {
    if (counted && !counted[Math.floor(i / 3)]) continue;
    sum += (reference[i] - decoded[i]) ** 2;
    bytes += 1;
  }
  if (bytes === 0) return NaN;
  const mse = sum / bytes;
  return mse === 0 ? Infinity : 10 * Math.log10((255 * 255) / mse);
};
const settledAlpha = (rgba) => {
  const flags = new Uint8Array(rgba.length / 4);
  for (let p = 0; p < flags.length; p += 1) flags[p] = rgba[p * 4 + 3] === 0 || rgba[p * 4 + 3] === 255 ? 1 : 0;
  return flags;
};
const decodeGif = (path) => ffmpeg(['-i', path, '-f', 'rawvideo', '-pix_fmt', 'rgba', '-']);

const script = drawingScript();
const cli = join(nativeDir, 'tools/cli/scrivel-cli');
const rows = [];
for (const background of ['opaque', 'transparent']) {
  const dir = join(work, background);
  mkdirSync(dir);
  const source = join(dir, 'source.png');
  run(
    cli,
    ['export', '--canvas', `${SIDE}x${SIDE}`, '--format', 'apng', '--duration', String(FRAMES / FPS), '--fps', String(FPS),
      ...(background === 'transparent' ? ['--transparent'] : []), source],
    { input: script },
  );
  ffmpeg(['-i', source, join(dir, 'frame_%02d.png')]);
  const raw = join(dir, 'frames.rgba');
  writeFileSync(raw, ffmpeg(['-i', source, '-f', 'rawvideo', '-pix_fmt', 'rgba', '-']));
  const sourceRgba = readFileSync(raw);
  const reference = overWhite(sourceRgba);
  const settled = settledAlpha(sourceRgba);
  const quality = (gif) => {
    const decoded = overWhite(decodeGif(gif));
    return { psnr: psnr(reference, decoded), settledPsnr: psnr(reference, decoded, settled), bytes: statSync(gif).size };
  };

  const ours = join(dir, 'ours.gif');
  const workloadArgs = [raw, String(SIDE), String(SIDE), String(FRAMES), String(FPS), background, ours];
  const native = JSON.parse(run(join(nativeDir, 'tools/bench/gif_frames_workload'), workloadArgs));
  const oursWasm = join(dir, 'ours-wasm.gif');
  const wasm = JSON.parse(
    run('node', ['--no-experimental-fetch', join(wasmDir, 'tools/bench/gif_frames_workload.js'), ...workloadArgs.slice(0, -1), oursWasm]),
  );
  const sameBytes = readFileSync(ours).equals(readFileSync(oursWasm));

  const theirs = join(dir, 'ffmpeg.gif');
  const input = ['-framerate', String(FPS), '-i', join(dir, 'frame_%02d.png')];
  const transparentUse = background === 'transparent' ? '=alpha_threshold=128' : '';
  const ffmpegMs = bestOf(() =>
    ffmpeg([...input, '-filter_complex', `[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse${transparentUse}`, theirs]),
  );
  const decodeMs = bestOf(() => ffmpeg([...input, '-f', 'null', '-']));
  const otherDithers = ['bayer', 'none'].map((dither) => {
    const gif = join(dir, `ffmpeg-${dither}.gif`);
    const threshold = background === 'transparent' ? ':alpha_threshold=128' : '';
    ffmpeg([...input, '-filter_complex', `[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse=dither=${dither}${threshold}`, gif]);
    return { dither, ...quality(gif) };
  });

  rows.push({
    background,
    ours: { ...quality(ours), ms: native.encode_ms, wasmMs: wasm.encode_ms },
    theirs: { ...quality(theirs), ms: ffmpegMs, encodeMs: ffmpegMs - decodeMs },
    otherDithers,
    sameBytes,
  });
}

const dB = (value) => value.toFixed(2).padStart(8);
console.log(`GIF ${FRAMES} frames ${SIDE} x ${SIDE}      PSNR dB  (a 0/255)      bytes   encode ms   (wasm ms)`);
for (const { background, ours, theirs, otherDithers, sameBytes } of rows) {
  const line = (label, { psnr: all, settledPsnr, bytes }, rest) =>
    console.log(`${label.padEnd(26)} ${dB(all)} ${dB(settledPsnr)}  ${String(bytes).padStart(10)} ${rest}`);
  line(
    `${background}, ours`,
    ours,
    `${ours.ms.toFixed(1).padStart(11)}   (${ours.wasmMs.toFixed(1)}, ${(ours.wasmMs / ours.ms).toFixed(2)}x native${
      sameBytes ? '' : ', bytes differ!'
    })`,
  );
  line(`${background}, ffmpeg`, theirs, `${theirs.ms.toFixed(1).padStart(11)}   (${theirs.encodeMs.toFixed(1)} without its PNG decoding)`);
  for (const other of otherDithers) line(`${background}, ffmpeg ${other.dither}`, other, '');
  console.log(
    `${`${background}, ours - ffmpeg`.padEnd(26)} ${dB(ours.psnr - theirs.psnr)} ${dB(ours.settledPsnr - theirs.settledPsnr)}  ${`${(
      (100 * ours.bytes) /
      theirs.bytes
    ).toFixed(0)} %`.padStart(10)} ${`${((100 * ours.ms) / theirs.encodeMs).toFixed(0)} %`.padStart(11)}`,
  );
}
