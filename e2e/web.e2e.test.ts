// The web build in Debian's Chromium: the engine worker boots from /engine/, real pointer input
// reaches the engine, a crashed worker surfaces as RendererFailed and is replaced, and the
// worker's MP4 encoder produces a file that mediabunny reads back.
import { readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { ALL_FORMATS, BufferSource, EncodedPacketSink, Input } from 'mediabunny';
import { chromium, type Browser, type Page } from 'playwright-core';
import { preview, type PreviewServer } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

const UI_ROOT = fileURLToPath(new URL('../ui/', import.meta.url));
const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

let server: PreviewServer;
let browser: Browser;
let origin: string;

beforeAll(async () => {
  server = await preview({
    root: UI_ROOT,
    configFile: `${UI_ROOT}vite.config.ts`,
    logLevel: 'silent',
    preview: { host: '127.0.0.1', port: 0, strictPort: false },
  });
  const address = server.resolvedUrls?.local[0];
  if (!address) throw new Error('the preview server has no address');
  origin = new URL(address).origin;
  browser = await chromium.launch({ executablePath: CHROMIUM, args: CHROMIUM_FLAGS, headless: true });
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

async function openPage(): Promise<Page> {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(`${origin}/`);
  return page;
}

const status = (page: Page) => page.locator('#engine-status');
// The first page of a fresh browser compiles the engine module: allow it time.
const SLOW = { timeout: 20_000 };

describe('web build in Chromium', () => {
  it('boots the engine worker and reports the renderer it has', async () => {
    const page = await openPage();
    await expect.poll(() => status(page).textContent(), SLOW).not.toBe('engine starting');
    expect(await status(page).textContent()).toMatch(/^renderer: WebGL2 \(.+\)$/);
    expect(page.workers().some((worker) => worker.url().includes('/engine/engine-worker-'))).toBe(true);
    await page.close();
  });

  it('turns real pointer strokes into engine strokes that undo and redo', async () => {
    const page = await openPage();
    await expect.poll(() => status(page).textContent(), SLOW).not.toBe('engine starting');
    const undo = page.getByRole('button', { name: 'Undo' });
    const redo = page.getByRole('button', { name: 'Redo' });
    await expect.poll(() => undo.isDisabled()).toBe(true);
    await page.mouse.move(300, 300);
    await page.mouse.down();
    await page.mouse.move(420, 360, { steps: 12 });
    await page.mouse.up();
    await expect.poll(() => undo.isDisabled()).toBe(false);
    await undo.click();
    await expect.poll(() => redo.isDisabled()).toBe(false);
    expect(await undo.isDisabled()).toBe(true);
    await page.close();
  });

  it('surfaces a crashed worker as RendererFailed and starts a fresh one for the next view', async () => {
    const page = await openPage();
    await expect.poll(() => status(page).textContent(), SLOW).not.toBe('engine starting');
    const first = page.workers().find((worker) => worker.url().includes('/engine/'));
    expect(first).toBeDefined();
    await first?.evaluate(() => {
      setTimeout(() => {
        throw new Error('killed by the test');
      }, 0);
    });
    await expect.poll(() => status(page).textContent(), SLOW).toMatch(/^renderer failed: engine crashed: .*killed by the test/);
    const restarted = page.waitForEvent('worker');
    await page.getByRole('button', { name: 'New drawing' }).click();
    const second = await restarted;
    expect(second.url()).toContain('/engine/engine-worker-');
    await expect.poll(() => status(page).textContent(), SLOW).toMatch(/^renderer: WebGL2 \(/);
    await page.close();
  });

  it('encodes JPEG frames of the file table into an AVC MP4 with even sizes', async () => {
    const workerScript = readdirSync(`${UI_ROOT}dist/engine`).find((name) => name.startsWith('engine-worker-'));
    expect(workerScript).toBeDefined();
    const page = await openPage();
    const bytes = await page.evaluate(async (script) => {
      const worker = new Worker(`/engine/${script}`, { type: 'module' });
      const replies: { t: string; [field: string]: unknown }[] = [];
      const waitFor = (type: string) =>
        new Promise<{ t: string; [field: string]: unknown }>((resolve, reject) => {
          const check = () => {
            const reply = replies.find((r) => r.t === type || r.t === 'fatal');
            if (reply) {
              if (reply.t === 'fatal') reject(new Error(String(reply.message)));
              else resolve(reply);
            } else setTimeout(check, 10);
          };
          check();
        });
      worker.onmessage = (event: MessageEvent<{ t: string }>) => replies.push(event.data);
      worker.postMessage({ t: 'boot', moduleUrl: `${location.origin}/engine/scrivel-engine.js` });
      await waitFor('booted');
      const canvas = new OffscreenCanvas(801, 601);
      const context = canvas.getContext('2d');
      if (!context) throw new Error('no 2D context');
      for (let i = 0; i < 30; i += 1) {
        context.fillStyle = `hsl(${i * 12}, 80%, 50%)`;
        context.fillRect(0, 0, 801, 601);
        const jpeg = new Uint8Array(await (await canvas.convertToBlob({ type: 'image/jpeg' })).arrayBuffer());
        const path = `/caches/export/frames/frame_${String(i).padStart(4, '0')}.jpg`;
        worker.postMessage({ t: 'putFile', path, bytes: jpeg }, [jpeg.buffer]);
      }
      worker.postMessage({ t: 'encodeMp4', id: 5, dir: '/caches/export/frames', fps: 30 });
      const reply = await waitFor('mp4');
      worker.terminate();
      if (!(reply.bytes instanceof Uint8Array)) throw new Error(String(reply.error));
      return Array.from(reply.bytes);
    }, workerScript);
    await page.close();

    const input = new Input({ source: new BufferSource(new Uint8Array(bytes)), formats: ALL_FORMATS });
    const track = await input.getPrimaryVideoTrack();
    expect(track?.codec).toBe('avc');
    expect(track?.displayWidth).toBe(800);
    expect(track?.displayHeight).toBe(600);
    expect(await input.computeDuration()).toBeCloseTo(1, 2);
    let packets = 0;
    if (track) for await (const _packet of new EncodedPacketSink(track).packets()) packets += 1;
    expect(packets).toBe(30);
  });
});
