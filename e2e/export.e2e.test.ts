// The export tool in Chromium on the web build, used as a person would: draw a moving stroke, open
// the export screen from the dock or by the route, choose a format and its options, export, and
// get the file as a download. Each file is decoded by the browser's own image decoder.
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import type { Download, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { readVideoFacts } from '../ui/src/shell/videoFacts';
import { useWebBuild } from './webBuild';

const SLOW = { timeout: 30_000 };
const EXPORT_WAIT = { timeout: 120_000 };
// Written for a person to look at after a run; never compared.
const SCREENSHOT_FOR_REVIEW = fileURLToPath(new URL('../build/e2e/export.png', import.meta.url));

const web = useWebBuild();

async function openCanvas(path: string, deviceScaleFactor = 1): Promise<{ page: Page; logs: string[] }> {
  const page = await web.browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor, acceptDownloads: true });
  const logs: string[] = [];
  page.on('console', (message) => logs.push(message.text()));
  await page.goto(`${web.origin}${path}`);
  await expect.poll(() => logs.some((line) => line.startsWith('[ENGINE] renderer ready: WebGL2')), SLOW).toBe(true);
  return { page, logs };
}

/** A stroke with the default brush, which moves with the animation. */
async function drawMovingStroke(page: Page): Promise<void> {
  await page.mouse.move(520, 330);
  await page.mouse.down();
  await page.mouse.move(720, 460, { steps: 16 });
  await page.mouse.up();
  await expect.poll(() => page.getByRole('button', { name: 'Undo', exact: true }).isDisabled(), SLOW).toBe(false);
}

function exportScreen(page: Page) {
  return page.getByRole('dialog', { name: 'Export' });
}

async function openExportScreen(page: Page) {
  await page.getByRole('complementary', { name: 'Tools and color' }).getByRole('button', { name: 'Export', exact: true }).click();
  const screen = exportScreen(page);
  await expect.poll(() => screen.isVisible()).toBe(true);
  return screen;
}

interface DecodedFile {
  type: string;
  width: number;
  height: number;
  frameCount: number;
  /** Alpha of the first frame's top-left pixel. */
  cornerAlpha: number;
}

/** Decodes the file in the page with the browser's image decoder. */
async function decode(page: Page, bytes: Buffer, type: string): Promise<DecodedFile> {
  return page.evaluate(
    async ({ data, type: mime }) => {
      const decoder = new ImageDecoder({ data: new Uint8Array(data), type: mime });
      await decoder.tracks.ready;
      await decoder.completed;
      const { image } = await decoder.decode({ frameIndex: 0 });
      const canvas = new OffscreenCanvas(image.displayWidth, image.displayHeight);
      const context = canvas.getContext('2d')!;
      context.drawImage(image, 0, 0);
      const corner = context.getImageData(0, 0, 1, 1).data[3]!;
      const result = {
        type: mime,
        width: image.displayWidth,
        height: image.displayHeight,
        frameCount: decoder.tracks.selectedTrack?.frameCount ?? 0,
        cornerAlpha: corner,
      };
      image.close();
      decoder.close();
      return result;
    },
    { data: [...bytes], type },
  );
}

async function downloadedBytes(download: Download): Promise<Buffer> {
  const path = await download.path();
  return readFile(path);
}

/** Chooses the format, presses the export button and waits for the download. */
async function exportAs(page: Page, format: string): Promise<Download> {
  const screen = exportScreen(page);
  await screen.getByRole('radio', { name: format, exact: true }).click();
  const download = page.waitForEvent('download', EXPORT_WAIT);
  await screen.getByRole('button', { name: 'Export anywhere!' }).click();
  await expect.poll(() => screen.count()).toBe(0);
  return download;
}

describe('export', () => {
  it('exports PNG and JPEG at twice the size of a small canvas, named by the date', async () => {
    const { page } = await openCanvas('/canva?w=400&h=300');
    await drawMovingStroke(page);
    for (const [format, mime, extension] of [
      ['PNG', 'image/png', 'png'],
      ['JPG', 'image/jpeg', 'jpg'],
    ] as const) {
      await openExportScreen(page);
      const download = await exportAs(page, format);
      expect(download.suggestedFilename()).toMatch(new RegExp(`^Scrivel_\\d{8}_\\d{6}\\.${extension}$`));
      const file = await decode(page, await downloadedBytes(download), mime);
      expect(file).toMatchObject({ width: 800, height: 600, frameCount: 1, cornerAlpha: 255 });
      await expect.poll(() => page.getByRole('status').count(), SLOW).toBe(0);
    }
    await page.close();
  });

  it('opens by the route with the live preview, and closes back to the canvas', async () => {
    const { page } = await openCanvas('/canva?w=400&h=300&share=1');
    const screen = exportScreen(page);
    await expect.poll(() => screen.isVisible(), SLOW).toBe(true);
    await expect.poll(() => screen.getByRole('img', { name: 'Export preview' }).locator('img').count(), SLOW).toBe(1);
    await screen.getByRole('button', { name: 'Close' }).click();
    await expect.poll(() => screen.count()).toBe(0);
    await drawMovingStroke(page);
    await page.close();
  });

  it('exports a transparent GIF of duration x fps frames', async () => {
    const { page } = await openCanvas('/canva?w=400&h=300');
    await drawMovingStroke(page);
    const screen = await openExportScreen(page);
    const duration = screen.getByRole('slider', { name: 'Duration' });
    await duration.focus();
    for (let step = 0; step < 10; step += 1) await page.keyboard.press('ArrowLeft');
    expect(await duration.getAttribute('aria-valuetext')).toBe('2.0 s');
    await screen.getByRole('switch', { name: 'Transparent background' }).click();
    const download = await exportAs(page, 'GIF');
    expect(download.suggestedFilename()).toMatch(/^Scrivel_\d{8}_\d{6}\.gif$/);
    const gif = await decode(page, await downloadedBytes(download), 'image/gif');
    expect(gif).toMatchObject({ width: 400, height: 300, frameCount: 2 * 15, cornerAlpha: 0 });
    await page.close();
  });

  it('exports an animated PNG with speed 2: twice the frame rate', async () => {
    const { page } = await openCanvas('/canva?w=320&h=240');
    await drawMovingStroke(page);
    const screen = await openExportScreen(page);
    const duration = screen.getByRole('slider', { name: 'Duration' });
    await duration.focus();
    for (let step = 0; step < 20; step += 1) await page.keyboard.press('ArrowLeft');
    await screen.getByRole('button', { name: 'Speed', exact: true }).click();
    const download = await exportAs(page, 'Animated PNG');
    const apng = await decode(page, await downloadedBytes(download), 'image/png');
    expect(apng).toMatchObject({ width: 320, height: 240, frameCount: 30, cornerAlpha: 255 });
    await page.close();
  });

  it('exports an MP4 video of the chosen duration at 30 frames per second', async () => {
    const { page } = await openCanvas('/canva?w=320&h=240');
    await drawMovingStroke(page);
    const screen = await openExportScreen(page);
    await screen.getByRole('slider', { name: 'Duration' }).focus();
    for (let step = 0; step < 20; step += 1) await page.keyboard.press('ArrowLeft');
    const download = await exportAs(page, 'MP4');
    expect(download.suggestedFilename()).toMatch(/^Scrivel_\d{8}_\d{6}\.mp4$/);
    const video = await readVideoFacts(new Uint8Array(await downloadedBytes(download)));
    expect(video).toMatchObject({ codec: 'avc', width: 320, height: 240, packets: 30 });
    expect(video.duration).toBeCloseTo(1, 1);
    await page.close();
  });

  it('cancels a GIF in the middle: no file, and the next export runs', async () => {
    const { page } = await openCanvas('/canva?w=1080&h=1920');
    await drawMovingStroke(page);
    const screen = await openExportScreen(page);
    const duration = screen.getByRole('slider', { name: 'Duration' });
    await duration.focus();
    for (let step = 0; step < 150; step += 1) await page.keyboard.press('ArrowRight');
    expect(await duration.getAttribute('aria-valuetext')).toBe('15.0 s');
    const downloads: Download[] = [];
    page.on('download', (download) => downloads.push(download));
    await screen.getByRole('button', { name: 'Export anywhere!' }).click();
    const pill = page.getByRole('status');
    await expect.poll(async () => /^Exporting\.\.\. ([1-9]\d?)%/.test((await pill.textContent()) ?? ''), EXPORT_WAIT).toBe(true);
    await pill.getByRole('button', { name: 'Cancel' }).click();
    await expect.poll(() => pill.count(), SLOW).toBe(0);
    await page.waitForTimeout(3000);
    expect(downloads).toEqual([]);

    await openExportScreen(page);
    const still = await exportAs(page, 'PNG');
    expect(still.suggestedFilename()).toMatch(/\.png$/);
    expect(downloads).toHaveLength(1);
    await page.close();
  });

  it('leaves a screenshot of the export screen at device pixel ratio 2 for review', async () => {
    const { page } = await openCanvas('/canva?w=1080&h=1920', 2);
    await drawMovingStroke(page);
    const screen = await openExportScreen(page);
    await screen.getByRole('button', { name: 'Speed', exact: true }).click();
    await screen.getByRole('switch', { name: 'Remove watermark' }).click();
    await expect.poll(() => screen.getByRole('img', { name: 'Export preview' }).locator('img').count(), SLOW).toBe(1);
    await page.waitForTimeout(400);
    await page.screenshot({ path: SCREENSHOT_FOR_REVIEW, scale: 'device' });
    await page.close();
  });
});
