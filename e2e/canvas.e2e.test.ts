// The canvas screen in Chromium on the web build, driven with real pointer and keyboard input:
// drawing, undo and redo by buttons and keys, tools by key, the shortcuts dialog, hiding the
// panels, and an accessible name on every control.
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { decodePng } from './png';
import { useWebBuild } from './webBuild';

const SLOW = { timeout: 20_000 };
// Written for a person to look at after a run; never compared.
const SCREENSHOT_FOR_REVIEW = fileURLToPath(new URL('../build/e2e/canvas-screen.png', import.meta.url));

const web = useWebBuild();

/** Opens the canvas screen and waits until the engine's renderer is ready. */
async function openCanvas(path = '/canva?w=1280&h=800', deviceScaleFactor = 1): Promise<{ page: Page; logs: string[] }> {
  const page = await web.browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor });
  const logs: string[] = [];
  page.on('console', (message) => logs.push(message.text()));
  await page.goto(`${web.origin}${path}`);
  await expect.poll(() => logs.some((line) => line.startsWith('[ENGINE] renderer ready: WebGL2')), SLOW).toBe(true);
  return { page, logs };
}

async function drawStroke(page: Page, from: { x: number; y: number }, to: { x: number; y: number }): Promise<void> {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 16 });
  await page.mouse.up();
}

/** The view's pixels under the docks' free area, once two screenshots in a row agree. */
async function settledView(page: Page) {
  const clip = { x: 260, y: 70, width: 700, height: 680 };
  let previous = await page.screenshot({ clip, animations: 'disabled' });
  for (let attempt = 0; attempt < 40; attempt += 1) {
    await page.waitForTimeout(100);
    const next = await page.screenshot({ clip, animations: 'disabled' });
    if (next.equals(previous)) return decodePng(next);
    previous = next;
  }
  return decodePng(previous);
}

describe('canvas screen', () => {
  it('saves nothing on a new canvas while it is untouched', async () => {
    const { page, logs } = await openCanvas('/canva?_k=1');
    await page.waitForTimeout(1000);
    expect(logs.filter((line) => line.startsWith('[SAVE]'))).toEqual([]);
    await page.close();
  });

  it('draws a mouse stroke that undoes and redoes by buttons and by Ctrl+Z / Ctrl+Y, and saves it', async () => {
    const { page, logs } = await openCanvas();
    const undo = page.getByRole('button', { name: 'Undo', exact: true });
    const redo = page.getByRole('button', { name: 'Redo', exact: true });
    expect(await undo.isDisabled()).toBe(true);
    const before = await settledView(page);
    await drawStroke(page, { x: 520, y: 360 }, { x: 700, y: 440 });
    await expect.poll(() => undo.isDisabled()).toBe(false);
    const drawn = await settledView(page);
    // The stroke's middle (in the clip's coordinates) turned dark on the light canvas. The default
    // brush moves its lines apart and back, so the darkest pixel near the middle is what counts.
    const darkestNear = (image: typeof before, x: number, y: number) => {
      let darkest = 255;
      for (let dy = -8; dy <= 8; dy += 1)
        for (let dx = -8; dx <= 8; dx += 1) darkest = Math.min(darkest, image.data[((y + dy) * image.width + x + dx) * 4]!);
      return darkest;
    };
    expect(darkestNear(before, 610 - 260, 400 - 70)).toBeGreaterThan(200);
    expect(darkestNear(drawn, 610 - 260, 400 - 70)).toBeLessThan(100);

    await undo.click();
    await expect.poll(() => redo.isDisabled()).toBe(false);
    expect(await undo.isDisabled()).toBe(true);
    await redo.click();
    await expect.poll(() => undo.isDisabled()).toBe(false);
    expect(await redo.isDisabled()).toBe(true);

    await page.locator('body').click({ position: { x: 640, y: 790 } });
    await page.keyboard.press('Control+z');
    await expect.poll(() => redo.isDisabled()).toBe(false);
    await page.keyboard.press('Control+y');
    await expect.poll(() => redo.isDisabled()).toBe(true);
    expect(await undo.isDisabled()).toBe(false);
    await expect.poll(() => logs.some((line) => /^\[SAVE\] [0-9a-f-]{36} strokes=1 images=0$/.test(line)), SLOW).toBe(true);
    await page.close();
  });

  it('picks tools by key, keeps the lasso on a second L, and opens and closes the shortcuts with ? and Escape', async () => {
    const { page } = await openCanvas();
    const lasso = page.getByRole('button', { name: 'Lasso', exact: true });
    const brush = page.getByRole('button', { name: 'Brush', exact: true });
    await page.keyboard.press('l');
    await expect.poll(() => lasso.getAttribute('aria-pressed')).toBe('true');
    await expect.poll(() => page.getByRole('toolbar', { name: 'Selection' }).isVisible()).toBe(true);
    await page.keyboard.press('l');
    expect(await lasso.getAttribute('aria-pressed')).toBe('true');
    await page.keyboard.press('b');
    await expect.poll(() => brush.getAttribute('aria-pressed')).toBe('true');
    expect(await lasso.getAttribute('aria-pressed')).toBe('false');
    await page.keyboard.press('3');
    await expect.poll(() => page.getByRole('toolbar', { name: 'Tool options' }).getByRole('slider', { name: 'Opacity' }).getAttribute('aria-valuetext')).toBe('30%');

    await page.keyboard.press('Shift+Slash');
    const dialog = page.getByRole('dialog', { name: 'Keyboard shortcuts' });
    await expect.poll(() => dialog.isVisible()).toBe(true);
    const keys = await dialog.locator('kbd').allTextContents();
    expect(keys).toEqual([
      'B · E · G · I · L',
      '[  ]',
      '1 … 9, 0',
      'Space + drag',
      'Ctrl + wheel · Ctrl + / −',
      'Ctrl + 0',
      'Ctrl + Z · Ctrl + Y',
      'Ctrl + Shift + N',
      'Delete',
      'Tab',
      '? · F1',
    ]);
    expect(await dialog.evaluate((element) => (element as HTMLElement).offsetWidth)).toBe(460);
    await page.keyboard.press('Escape');
    await expect.poll(() => dialog.count()).toBe(0);
    await page.close();
  });

  it('hides every panel with Tab and shows them again with Tab', async () => {
    const { page } = await openCanvas();
    const undo = page.getByRole('button', { name: 'Undo', exact: true });
    const show = page.getByRole('button', { name: 'Show panels' });
    await page.keyboard.press('Tab');
    await expect.poll(() => undo.count()).toBe(0);
    expect(await show.boundingBox()).toMatchObject({ x: 1280 - 12 - 36, y: 10, width: 36, height: 36 });
    await page.keyboard.press('Tab');
    await expect.poll(() => undo.count()).toBe(1);
    expect(await show.count()).toBe(0);
    await page.close();
  });

  it('names every control with translated text', async () => {
    const { page } = await openCanvas();
    await page.keyboard.press('l');
    const unnamed = await page.evaluate(() => {
      const controls = document.querySelectorAll<HTMLElement>('button, [role="slider"], [role="switch"], input:not([type="file"])');
      const missing: string[] = [];
      for (const control of controls) {
        const labelledBy = control.getAttribute('aria-labelledby');
        const name = (
          control.getAttribute('aria-label') ??
          (labelledBy ? document.getElementById(labelledBy)?.textContent : null) ??
          control.textContent ??
          ''
        ).trim();
        // An untranslated key would read like "desktop.tools.brush".
        if (name === '' || /^[a-z]+(\.[A-Za-z]+)+$/.test(name)) missing.push(control.outerHTML.slice(0, 120));
      }
      return { count: controls.length, missing };
    });
    expect(unnamed.missing).toEqual([]);
    expect(unnamed.count).toBeGreaterThan(20);
    await page.close();
  });

  it('draws the brush previews into the tiles and leaves a screenshot at device pixel ratio 2 for review', async () => {
    const { page } = await openCanvas('/canva?w=1080&h=1920', 2);
    await drawStroke(page, { x: 560, y: 300 }, { x: 700, y: 520 });
    await expect.poll(() => page.getByRole('button', { name: 'Undo', exact: true }).isDisabled()).toBe(false);
    await page.mouse.move(640, 790);
    // The previews are drawn in white on the dark tile, one brush after the other.
    const firstTile = page.getByRole('tabpanel', { name: 'Brushes' }).locator('.brush-tile-preview').first();
    const whitePixels = async () => {
      const preview = decodePng(await firstTile.screenshot({ scale: 'device', animations: 'disabled' }));
      let count = 0;
      for (let i = 0; i < preview.width * preview.height; i += 1) if (preview.data[i * 4]! > 200) count += 1;
      return count;
    };
    await expect.poll(whitePixels, SLOW).toBeGreaterThan(100);
    // The second tile's preview follows the first one.
    await expect.poll(() => page.locator('.brush-tile-preview img').count(), SLOW).toBeGreaterThan(1);
    await page.screenshot({ path: SCREENSHOT_FOR_REVIEW, scale: 'device' });
    await page.close();
  });
});
