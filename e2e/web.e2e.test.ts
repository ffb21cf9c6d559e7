// The web build in Debian's Chromium: the engine worker boots from /engine/, real pointer input
// reaches the engine and draws exactly under its path at device resolution, the drawing surface
// has the view's device pixels, a crashed worker surfaces as RendererFailed and is replaced, a still
// PNG export decodes in the page, and the worker's MP4 encoder produces a file that the
// self-test's video reader accepts.
import { readdirSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { readVideoFacts } from '../ui/src/shell/videoFacts';
import { decodePng, type Rgba } from './png';
import { useWebBuild, UI_ROOT } from './webBuild';

const web = useWebBuild();

/** The canvas screen's console lines, kept per page. */
const consoleLines = new WeakMap<Page, string[]>();

/** A landscape canvas fits the free area between the docks at this viewport. */
async function openPage(deviceScaleFactor = 1, search = ''): Promise<Page> {
  const page = await web.browser.newPage({ viewport: { width: 1000, height: 700 }, deviceScaleFactor });
  const lines: string[] = [];
  consoleLines.set(page, lines);
  page.on('console', (message) => lines.push(message.text()));
  await page.goto(`${web.origin}/canva?w=1280&h=800${search}`);
  return page;
}

/**
 * New strokes move by default; a still one stays exactly on its path for comparing. The brush
 * settings' Jiggle (the motion's amplitude) typed as 0 makes them still; the focus is then let go
 * so that the workspace keys reach the screen.
 */
async function drawStillStrokes(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Monoline', exact: true }).first().click();
  await page.getByRole('tab', { name: 'Settings' }).click();
  const jiggle = page.getByRole('slider', { name: 'Jiggle' });
  await jiggle.focus();
  await page.keyboard.press('Enter');
  await page.keyboard.type('0');
  await page.keyboard.press('Enter');
  await expect.poll(() => jiggle.getAttribute('aria-valuenow')).toBe('0');
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
}

/** The renderer the screen logged as ready last, if any. */
function rendererLine(page: Page): string | undefined {
  return consoleLines
    .get(page)
    ?.filter((line) => line.startsWith('[ENGINE] renderer ready: '))
    .at(-1);
}
// Pixel tests run at this device pixel ratio and compare in device pixels.
const DEVICE_SCALE = 2;
// How far the layer texture's filtering may carry an edge, in device pixels.
const FILTER_MARGIN = 4;
// The first page of a fresh browser compiles the engine module: allow it time.
const SLOW = { timeout: 20_000 };

interface Point {
  x: number;
  y: number;
}

/**
 * A screenshot of the page's canvas (or of the canvas with the given id, which lies over
 * everything) in device pixels once two in a row agree (the engine has finished drawing).
 */
async function settledCanvas(page: Page, id?: string): Promise<Rgba> {
  const shoot = () =>
    page.locator(id ? `#${id}` : 'canvas').screenshot({
      // The toolbar and the status line lie over the page's canvas and change with the engine's state.
      mask: id ? [] : [page.getByRole('button'), page.locator('#engine-status')],
      animations: 'disabled',
      scale: 'device',
    });
  let previous = await shoot();
  for (let attempt = 0; attempt < 40; attempt += 1) {
    await page.waitForTimeout(100);
    const next = await shoot();
    if (next.equals(previous)) return decodePng(next);
    previous = next;
  }
  throw new Error('the canvas never stopped changing');
}

function distanceToPath(path: readonly Point[], x: number, y: number): number {
  let best = Infinity;
  for (let i = 1; i < path.length; i += 1) {
    const a = path[i - 1]!;
    const b = path[i]!;
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const t = Math.max(0, Math.min(1, ((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy)));
    best = Math.min(best, Math.hypot(a.x + t * dx - x, a.y + t * dy - y));
  }
  return best;
}

function largestChannelChange(before: Rgba, after: Rgba, x: number, y: number): number {
  const at = (y * before.width + x) * 4;
  let largest = 0;
  for (let c = 0; c < 3; c += 1) largest = Math.max(largest, Math.abs(after.data[at + c]! - before.data[at + c]!));
  return largest;
}

describe('web build in Chromium', () => {
  it('boots the engine worker and reports the renderer it has', async () => {
    const page = await openPage();
    await expect.poll(() => rendererLine(page), SLOW).toBeDefined();
    expect(rendererLine(page)).toMatch(/^\[ENGINE\] renderer ready: WebGL2 \/ .+ in [\d.]+ ms \(attached: true\)$/);
    expect(page.workers().some((worker) => worker.url().includes('/engine/engine-worker-'))).toBe(true);
    await page.close();
  });

  it('turns real pointer strokes into engine strokes that undo and redo', async () => {
    const page = await openPage();
    await expect.poll(() => rendererLine(page), SLOW).toBeDefined();
    const undo = page.getByRole('button', { name: 'Undo', exact: true });
    const redo = page.getByRole('button', { name: 'Redo', exact: true });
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

  it('draws a pointer stroke (with coalesced moves) under its path and nowhere else, in device pixels', async () => {
    const page = await openPage(DEVICE_SCALE, '&brush=monoline');
    await expect.poll(() => rendererLine(page), SLOW).toMatch(/^\[ENGINE\] renderer ready: WebGL2/);
    await drawStillStrokes(page);
    // The whole view shows the engine: the panels are hidden.
    await page.keyboard.press('Tab');
    await expect.poll(() => page.getByRole('button', { name: 'Show panels' }).count()).toBe(1);
    const path: Point[] = [];
    for (let k = 0; k <= 100; k += 1) path.push({ x: 250 + 5.5 * k, y: 420 + 110 * Math.sin(k / 12) });
    const start = path[0]!;
    await page.mouse.move(start.x, start.y);
    // Zoom in with the keyboard just until the brush ring shows (its diameter is the stroke width on
    // screen): the stroke stays thin, so an edge smeared by a stretched surface reaches far past it.
    const ring = page.locator('canvas + div');
    const ringShown = () => ring.evaluate((element: HTMLElement) => element.style.display === 'block');
    for (let press = 0; press < 10 && !(await ringShown()); press += 1) {
      await page.keyboard.press('Control+Equal');
    }
    expect(await ringShown()).toBe(true);
    const strokeWidth = await ring.evaluate((element: HTMLElement) => parseFloat(element.style.width));
    expect(strokeWidth).toBeGreaterThan(6);
    const before = await settledCanvas(page);

    await page.evaluate(() => {
      const counts: number[] = [];
      (globalThis as { coalescedCounts?: number[] }).coalescedCounts = counts;
      document.querySelector('canvas')?.addEventListener('pointermove', (event) => {
        counts.push(event.getCoalescedEvents().length);
      });
    });
    await page.mouse.down();
    // Moves sent in bursts, without waiting for each, reach the page as coalesced pointer events.
    const moves = path.slice(1);
    for (let first = 0; first < moves.length; first += 10) {
      await Promise.all(moves.slice(first, first + 10).map((point) => page.mouse.move(point.x, point.y)));
    }
    await page.mouse.up();
    // The panels are hidden: the autosave of the committed stroke tells it reached the engine.
    await expect
      .poll(() => consoleLines.get(page)?.some((line) => /^\[SAVE\] \S+ strokes=1 /.test(line)), SLOW)
      .toBe(true);
    const counts = await page.evaluate(() => (globalThis as { coalescedCounts?: number[] }).coalescedCounts ?? []);
    expect(Math.max(...counts), 'some moves arrived as coalesced events').toBeGreaterThan(1);
    const after = await settledCanvas(page);
    await page.close();
    // The screenshots are in device pixels; the path and the ring are in CSS pixels.
    expect([after.width, after.height]).toEqual([1000 * DEVICE_SCALE, 700 * DEVICE_SCALE]);
    const devicePath = path.map((point) => ({ x: point.x * DEVICE_SCALE, y: point.y * DEVICE_SCALE }));
    const deviceWidth = strokeWidth * DEVICE_SCALE;

    // Black on the white canvas: every device pixel of the centre line changes by far more than
    // rounding. The brush's streamline smoothing lets the line end a little behind the pointer and
    // the line starts with its cap, so the first and last stroke width of the path are left to the
    // far-away check.
    const centreMisses: string[] = [];
    let remaining = 0;
    let travelled = 0;
    for (let i = 1; i < devicePath.length; i += 1) {
      remaining += Math.hypot(devicePath[i]!.x - devicePath[i - 1]!.x, devicePath[i]!.y - devicePath[i - 1]!.y);
    }
    for (let i = 1; i < devicePath.length; i += 1) {
      const a = devicePath[i - 1]!;
      const b = devicePath[i]!;
      const length = Math.hypot(b.x - a.x, b.y - a.y);
      const steps = Math.ceil(length);
      for (let step = 0; step <= steps; step += 1) {
        if (remaining - (length * step) / steps < deviceWidth) break;
        if (travelled + (length * step) / steps < deviceWidth) continue;
        const x = Math.floor(a.x + ((b.x - a.x) * step) / steps);
        const y = Math.floor(a.y + ((b.y - a.y) * step) / steps);
        if (largestChannelChange(before, after, x, y) < 128) centreMisses.push(`${x},${y}`);
      }
      remaining -= length;
      travelled += length;
    }
    expect(centreMisses).toEqual([]);
    // The ring and the stroke's edge stay within one stroke width of the centre line (the pressure
    // envelope never makes the radius larger than the width); beyond it and a device pixel or two
    // of filtering nothing moves. A surface drawn at another size and stretched over the view
    // smears every edge over several device pixels and fails here.
    const farLimit = deviceWidth + FILTER_MARGIN;
    const farChanges: string[] = [];
    for (let y = 0; y < after.height; y += 1) {
      for (let x = 0; x < after.width; x += 1) {
        if (largestChannelChange(before, after, x, y) <= 1) continue;
        if (distanceToPath(devicePath, x + 0.5, y + 0.5) > farLimit) farChanges.push(`${x},${y}`);
      }
    }
    expect(farChanges.slice(0, 20)).toEqual([]);
  });

  it('shows a one device pixel wide canvas one device pixel wide at device pixel ratio 2', async () => {
    const workerScript = readdirSync(`${UI_ROOT}dist/engine`).find((name) => name.startsWith('engine-worker-'));
    expect(workerScript).toBeDefined();
    const page = await openPage(DEVICE_SCALE);
    // A view of 600 × 300 CSS pixels showing a canvas of 1 × 100 pixels at scale 0.5: one device
    // pixel per canvas pixel. The canvas's left edge falls inside a device pixel, at x = 600.3.
    const view = { width: 600, height: 300 };
    const camera = { type: 'SetCamera', translate_x: 300.3, translate_y: 150, scale: 0.5, rotation: 0 };
    const outcome = await page.evaluate(
      async ({ script, view, scale, camera }) => {
        const element = document.createElement('canvas');
        element.id = 'surface-test';
        element.style.cssText = `position:fixed;left:0;top:0;z-index:100;width:${view.width}px;height:${view.height}px`;
        document.body.append(element);
        const worker = new Worker(`/engine/${script}`, { type: 'module' });
        const replies: { t: string; [field: string]: unknown }[] = [];
        worker.onmessage = (event: MessageEvent<{ t: string }>) => replies.push(event.data);
        const waitFor = (found: (reply: { t: string; [field: string]: unknown }) => boolean) =>
          new Promise<void>((resolve, reject) => {
            const check = () => {
              const fatal = replies.find((reply) => reply.t === 'fatal');
              if (fatal) reject(new Error(String(fatal.message)));
              else if (replies.some(found)) resolve();
              else setTimeout(check, 10);
            };
            check();
          });
        worker.postMessage({ t: 'boot', moduleUrl: `${location.origin}/engine/scrivel-engine.js` });
        await waitFor((reply) => reply.t === 'booted');
        worker.postMessage({ t: 'init', canvasWidth: 1, canvasHeight: 100 });
        const canvas = element.transferControlToOffscreen();
        worker.postMessage(
          {
            t: 'attach',
            canvas,
            gpuWidth: view.width * scale,
            gpuHeight: view.height * scale,
            viewWidth: view.width,
            viewHeight: view.height,
            forceWebgl: true,
          },
          [canvas],
        );
        worker.postMessage({ t: 'cmd', json: JSON.stringify(camera) });
        worker.postMessage({ t: 'cmd', json: '{"type":"SetBackgroundColor","color":"#FFFFFF"}' });
        worker.postMessage({ t: 'loop', running: true });
        await waitFor((reply) => reply.t === 'events' && String(reply.json).includes('RendererReady'));
        return String(replies.filter((reply) => reply.t === 'events').map((reply) => reply.json));
      },
      { script: workerScript, view, scale: DEVICE_SCALE, camera },
    );
    expect(outcome).toContain('"attached":true');
    const shot = await settledCanvas(page, 'surface-test');
    await page.close();

    expect([shot.width, shot.height]).toEqual([view.width * DEVICE_SCALE, view.height * DEVICE_SCALE]);
    // Per device row: the columns that are not the desk. The canvas covers rows 300 to 399 and,
    // of the columns, only 600 (its extent 600.3 to 601.3 holds one pixel centre).
    const DESK = [0x36, 0x35, 0x3a];
    const lit = (x: number, y: number) => {
      const at = (y * shot.width + x) * 4;
      return DESK.some((value, c) => Math.abs(shot.data[at + c]! - value) > 1);
    };
    const rows: string[] = [];
    for (let y = 0; y < shot.height; y += 1) {
      const columns: number[] = [];
      for (let x = 0; x < shot.width; x += 1) if (lit(x, y)) columns.push(x);
      const expected = y >= 300 && y < 400 ? [600] : [];
      if (columns.join() !== expected.join()) rows.push(`row ${y}: ${columns.slice(0, 8).join(' ')}`);
    }
    expect(rows.slice(0, 10)).toEqual([]);
    for (let y = 300; y < 400; y += 1) {
      const at = (y * shot.width + 600) * 4;
      expect(Array.from(shot.data.subarray(at, at + 3)), `row ${y}`).toEqual([255, 255, 255]);
    }
  });

  it('surfaces a crashed worker as RendererFailed and starts a fresh one for the next view', async () => {
    const page = await openPage();
    await expect.poll(() => rendererLine(page), SLOW).toBeDefined();
    const first = page.workers().find((worker) => worker.url().includes('/engine/'));
    expect(first).toBeDefined();
    await first?.evaluate(() => {
      setTimeout(() => {
        throw new Error('killed by the test');
      }, 0);
    });
    await expect
      .poll(() => consoleLines.get(page)?.some((line) => /^\[engine\] fatal: .*killed by the test/.test(line)), SLOW)
      .toBe(true);
    await expect.poll(() => page.getByText('Could not start rendering on this device.').isVisible(), SLOW).toBe(true);
    consoleLines.get(page)?.splice(0);
    // Back to the explorer, then a new canvas from it: a new view.
    await page.getByRole('button', { name: 'Back', exact: true }).click();
    const restarted = page.waitForEvent('worker');
    await page.getByRole('main').getByRole('button', { name: 'Create a canvas' }).click();
    await page.getByRole('dialog', { name: 'New canvas' }).getByRole('button', { name: /Square/ }).click();
    const second = await restarted;
    expect(second.url()).toContain('/engine/engine-worker-');
    await expect.poll(() => rendererLine(page), SLOW).toMatch(/^\[ENGINE\] renderer ready: WebGL2 \//);
    await page.close();
  });

  it('exports a still PNG that the page decodes, at twice the canvas size and in the background colour', async () => {
    const workerScript = readdirSync(`${UI_ROOT}dist/engine`).find((name) => name.startsWith('engine-worker-'));
    expect(workerScript).toBeDefined();
    const page = await openPage();
    const decoded = await page.evaluate(async (script) => {
      const worker = new Worker(`/engine/${script}`, { type: 'module' });
      const replies: { t: string; [field: string]: unknown }[] = [];
      worker.onmessage = (event: MessageEvent<{ t: string }>) => replies.push(event.data);
      const waitFor = (found: (reply: { t: string; [field: string]: unknown }) => boolean) =>
        new Promise<{ t: string; [field: string]: unknown }>((resolve, reject) => {
          const check = () => {
            const fatal = replies.find((reply) => reply.t === 'fatal');
            const reply = replies.find(found);
            if (fatal) reject(new Error(String(fatal.message)));
            else if (reply) resolve(reply);
            else setTimeout(check, 10);
          };
          check();
        });
      const eventOf = (type: string) =>
        waitFor((reply) => reply.t === 'events' && String(reply.json).includes(`"type":"${type}"`)).then(
          (reply) => (JSON.parse(String(reply.json)) as { type: string; [field: string]: unknown }[]).find((event) => event.type === type)!,
        );
      worker.postMessage({ t: 'boot', moduleUrl: `${location.origin}/engine/scrivel-engine.js` });
      await waitFor((reply) => reply.t === 'booted');
      worker.postMessage({ t: 'init', canvasWidth: 300, canvasHeight: 200 });
      const canvas = new OffscreenCanvas(300, 200);
      worker.postMessage({ t: 'attach', canvas, gpuWidth: 300, gpuHeight: 200, viewWidth: 300, viewHeight: 200, forceWebgl: true }, [canvas]);
      worker.postMessage({ t: 'cmd', json: '{"type":"SetBackgroundColor","color":"#2060A0"}' });
      worker.postMessage({ t: 'loop', running: true });
      await eventOf('RendererReady');
      worker.postMessage({ t: 'cmd', json: '{"type":"ExportImage","format":"png"}' });
      const exported = await eventOf('ImageExported');
      worker.terminate();
      const binary = atob(String(exported.base64));
      const bytes = Uint8Array.from(binary, (character) => character.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const picture = new OffscreenCanvas(bitmap.width, bitmap.height).getContext('2d');
      if (!picture) throw new Error('no 2D context');
      picture.drawImage(bitmap, 0, 0);
      const centre = Array.from(picture.getImageData(bitmap.width / 2, bitmap.height / 2, 1, 1).data);
      return { event: [exported.width, exported.height, exported.format], bitmap: [bitmap.width, bitmap.height], centre };
    }, workerScript);
    await page.close();

    expect(decoded.event).toEqual([600, 400, 'png']);
    expect(decoded.bitmap).toEqual([600, 400]);
    [0x20, 0x60, 0xa0, 255].forEach((expected, channel) => expect(Math.abs(decoded.centre[channel]! - expected)).toBeLessThanOrEqual(1));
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

    expect(await readVideoFacts(new Uint8Array(bytes))).toEqual({
      codec: 'avc',
      width: 800,
      height: 600,
      packets: 30,
      duration: expect.closeTo(1, 2),
    });
  });
});
