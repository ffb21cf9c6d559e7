// Start of the desktop app to the explorer showing 100 drawings with their thumbnails, under a
// virtual display. The store is filled beforehand (100 index entries, 100 thumbnails of about the
// size a real one has); the time runs from starting the app until the screen shows the cards'
// pictures, read straight from the virtual display's frame buffer. The first run warms the
// caches; the later runs are the figure.
//
//   node tools/bench/explorer-start.mjs build/release/host/scrivel [runs]
//
// The app carries the interface it was built with: build the interface (`make build-web`) first,
// then the app, which packs ui/dist.
import { spawn } from 'node:child_process';
import { closeSync, copyFileSync, mkdirSync, openSync, mkdtempSync, readFileSync, readSync, rmSync, statSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { randomUUID } from 'node:crypto';

const PROJECTS = 100;
const APP_ID = 'com.oskelworks.scrivel';
const SCREEN = { width: 1280, height: 800 };
// The upper part of every thumbnail is this colour, which nothing else on the screen uses.
const MARK = [255, 0, 255];
// Pixels of the mark colour once the first rows of cards show their pictures.
const SHOWN_PIXELS = 40_000;
// Often enough to time the start closely, rarely enough to leave the app its cores.
const POLL_MS = 30;
const TIMEOUT_MS = 30_000;

const [binary, runsText = '4'] = process.argv.slice(2);
if (!binary || !existsSync(binary)) {
  console.error('usage: explorer-start.mjs <path to the scrivel binary> [runs]');
  process.exit(2);
}
// The app carries the interface it was built with: one built before the interface shows an old one.
const builtInterface = 'ui/dist/index.html';
if (existsSync(builtInterface) && statSync(builtInterface).mtimeMs > statSync(binary).mtimeMs) {
  console.error(`${binary} is older than ${builtInterface}: build it again so it serves this interface`);
  process.exit(2);
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A 144 x 256 RGB PNG: the mark colour on top, a noisy third below so it weighs like a drawing. */
function thumbnailPng(seed) {
  const width = 144;
  const height = 256;
  const rows = [];
  let state = seed * 2654435761;
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(1 + width * 3);
    for (let x = 0; x < width; x++) {
      let pixel = [232, 228, 223];
      if (y < height / 2) pixel = MARK;
      else if (y > (2 * height) / 3) {
        state = (state * 1103515245 + 12345) >>> 0;
        pixel = [state & 0xff, (state >>> 8) & 0xff, (state >>> 16) & 0xff];
      }
      row.set(pixel, 1 + x * 3);
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]).toString('base64');
}

function fillStore(dataHome) {
  const now = Date.now();
  const index = [];
  const thumbnails = {};
  for (let i = 0; i < PROJECTS; i++) {
    const id = randomUUID();
    index.push({ id, title: `Drawing ${i + 1}`, width: 1080, height: 1920, color: '#8E8E93', createdAt: now - i * 3_600_000, updatedAt: now - i * 60_000 });
    thumbnails[id] = thumbnailPng(i + 1);
  }
  const folder = join(dataHome, APP_ID);
  mkdirSync(join(folder, 'Documents'), { recursive: true });
  const kv = {
    default: {
      'project-index': JSON.stringify(index),
      'project-thumbnails': JSON.stringify(thumbnails),
      // A returning user who has read the release news: its dialog would cover the cards.
      'whats-new-seen': String(Number.MAX_SAFE_INTEGER),
    },
  };
  writeFileSync(join(folder, 'kv.json'), JSON.stringify(kv));
  return Buffer.byteLength(kv.default['project-thumbnails']);
}

// One buffer for every look at the frame buffer: a fresh 4 MB read every poll would cost the app
// time on this machine's two cores.
let frameBytes = Buffer.alloc(0);

/**
 * Whether Xvfb's frame buffer file (XWD layout, 32 bits per pixel) shows at least `enough` pixels
 * of the mark colour. It stops counting there, for the same reason.
 */
function showsMark(file, enough) {
  let length;
  try {
    const size = statSync(file).size;
    if (frameBytes.length < size) frameBytes = Buffer.alloc(size);
    const fd = openSync(file, 'r');
    try {
      length = readSync(fd, frameBytes, 0, size, 0);
    } finally {
      closeSync(fd);
    }
  } catch {
    return false;
  }
  if (length < 100) return false;
  const headerSize = frameBytes.readUInt32BE(0);
  const bitsPerPixel = frameBytes.readUInt32BE(44);
  const bytesPerLine = frameBytes.readUInt32BE(48);
  const colours = frameBytes.readUInt32BE(76);
  const height = frameBytes.readUInt32BE(20);
  const width = frameBytes.readUInt32BE(16);
  if (bitsPerPixel !== 32) throw new Error(`unexpected frame buffer depth ${bitsPerPixel}`);
  const start = headerSize + colours * 12;
  if (start % 4 !== 0 || bytesPerLine % 4 !== 0 || start + height * bytesPerLine > length) return false;
  const pixels = new Uint32Array(frameBytes.buffer, frameBytes.byteOffset + start, (height * bytesPerLine) / 4);
  // Magenta reads the same whichever way red and blue are ordered; the fourth byte is padding.
  const mark = (MARK[0] << 16) | (MARK[1] << 8) | MARK[2];
  let count = 0;
  for (let y = 0; y < height; y++) {
    const line = (y * bytesPerLine) / 4;
    for (let x = 0; x < width; x++) if ((pixels[line + x] & 0xffffff) === mark) count++;
    if (count >= enough) return true;
  }
  return false;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function startDisplay(work) {
  const fbdir = join(work, 'fb');
  mkdirSync(fbdir);
  for (let display = 90; display < 140; display++) {
    if (existsSync(`/tmp/.X11-unix/X${display}`) || existsSync(`/tmp/.X${display}-lock`)) continue;
    const server = spawn('Xvfb', [`:${display}`, '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`, '-fbdir', fbdir, '-nolisten', 'tcp'], {
      stdio: 'ignore',
    });
    for (let wait = 0; wait < 100; wait++) {
      if (existsSync(`/tmp/.X11-unix/X${display}`)) return { server, display, frame: join(fbdir, 'Xvfb_screen0') };
      await sleep(50);
    }
    server.kill();
  }
  throw new Error('no free display');
}

async function oneRun(work, display, frame, run) {
  const home = join(work, `run-${run}`);
  const bytes = fillStore(join(home, 'data'));
  mkdirSync(join(home, 'cache'), { recursive: true });
  mkdirSync(join(home, 'tmp'), { recursive: true });
  const started = performance.now();
  // A session bus of its own: on a shared one, another running copy of the app would take the
  // start over and this one would end at once.
  const appLog = join(home, 'app.log');
  const app = spawn('dbus-run-session', ['--', binary], {
    stdio: ['ignore', openSync(appLog, 'w'), openSync(appLog, 'a')],
    // Its own process group, so ending the run ends the app and its bus together.
    detached: true,
    env: {
      ...process.env,
      DISPLAY: `:${display}`,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(work, 'cache'),
      TMPDIR: join(home, 'tmp'),
      // The update check stays on this machine: a closed local port.
      SCRIVEL_UPDATE_ENDPOINT: 'https://127.0.0.1:9/api/desktop/update/?target={{target}}&arch={{arch}}&version={{current_version}}',
    },
  });
  let shownAfter = null;
  while (performance.now() - started < TIMEOUT_MS) {
    if (showsMark(frame, SHOWN_PIXELS)) {
      shownAfter = performance.now() - started;
      break;
    }
    if (app.exitCode !== null) break;
    await sleep(POLL_MS);
  }
  // What the screen showed, to look at when the pictures never came (an XWD image).
  if (shownAfter === null) {
    copyFileSync(frame, 'build/explorer-start-timeout.xwd');
    console.error(readFileSync(appLog, 'utf8').split('\n').slice(-20).join('\n'));
  }
  if (app.exitCode === null && app.signalCode === null) {
    const exited = new Promise((resolve) => app.once('exit', resolve));
    process.kill(-app.pid, 'SIGTERM');
    await exited;
  }
  await sleep(300);
  return { shownAfter, bytes, stamps: hostStamps(readFileSync(appLog, 'utf8')) };
}

/** The app's own start-up stamps ("[host] main page loaded 812 ms after start"), in log order. */
function hostStamps(log) {
  const stamps = [];
  for (const line of log.split('\n')) {
    const stamp = /^\[host\] (.+?) (\d+) ms/.exec(line);
    if (stamp) stamps.push(`${stamp[1]} ${stamp[2]}`);
  }
  return stamps.join(', ');
}

const work = mkdtempSync(join(tmpdir(), 'explorer-start-'));
const { server, display, frame } = await startDisplay(work);
const times = [];
try {
  const runs = Math.max(2, Number(runsText));
  for (let run = 0; run < runs; run++) {
    const { shownAfter, bytes, stamps } = await oneRun(work, display, frame, run);
    if (shownAfter === null) throw new Error(`run ${run + 1}: the explorer did not show the thumbnails within ${TIMEOUT_MS} ms`);
    console.log(`run ${run + 1}${run === 0 ? ' (warm-up)' : ''}: ${Math.round(shownAfter)} ms (thumbnails ${(bytes / 1e6).toFixed(1)} MB; app: ${stamps})`);
    if (run > 0) times.push(shownAfter);
  }
} finally {
  server.kill();
  rmSync(work, { recursive: true, force: true });
}
times.sort((a, b) => a - b);
console.log(`explorer with ${PROJECTS} drawings shown after ${Math.round(times[Math.floor(times.length / 2)])} ms (median of ${times.length} warm runs)`);
