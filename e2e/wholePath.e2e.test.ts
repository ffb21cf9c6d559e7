// One drawing from start to reopening, in Chromium on the web build, by real pointer and keyboard
// input only: a brush picked by name, a colour typed as hex, strokes on two layers, hiding a layer,
// undo and redo by buttons and keys, opacity by number key, frame-by-frame playback, the autosave
// in the documents folder and the same layers after reopening. Pixels are read at device pixel
// ratio 2 and compared with the colours drawn.
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { decodePng, type Rgba } from './png';
import { useWebBuild } from './webBuild';

const SLOW = { timeout: 20_000 };
const DEVICE_SCALE = 2;
// The screen's initial background and the colour typed into the hex field.
const PAPER = [0xe8, 0xe4, 0xdf] as const;
const INK = [0x3a, 0x5f, 0xcd] as const;
// Strokes move a little (the brush's motion): a stroke is looked for within this many device
// pixels of where it was drawn.
const SEARCH_RADIUS = 14;
// The free area between the docks, where the canvas shows (CSS pixels).
const VIEW = { x: 260, y: 70, width: 700, height: 680 };
const DOCUMENTS = '/scrivel/Documents/projects/';
const failedView = (what: string) =>
  fileURLToPath(new URL(`../build/e2e/never-${what.replace(/\W+/g, '-')}.png`, import.meta.url));

type Color = readonly [number, number, number];
interface Point {
  x: number;
  y: number;
}

// Three horizontal strokes, one above the other, inside the canvas.
const FIRST = { from: { x: 420, y: 300 }, to: { x: 800, y: 300 } };
const SECOND = { from: { x: 420, y: 400 }, to: { x: 800, y: 400 } };
const THIRD = { from: { x: 420, y: 500 }, to: { x: 800, y: 500 } };
const middleOf = (stroke: { from: Point; to: Point }): Point => ({
  x: (stroke.from.x + stroke.to.x) / 2,
  y: stroke.from.y,
});

const web = useWebBuild();

async function view(page: Page): Promise<Rgba> {
  return decodePng(await page.screenshot({ clip: VIEW, animations: 'disabled', scale: 'device' }));
}

/** Whether a pixel near the page point has the colour, each channel within ±1. */
function showsNear(image: Rgba, at: Point, color: Color): boolean {
  const cx = Math.round((at.x - VIEW.x) * DEVICE_SCALE);
  const cy = Math.round((at.y - VIEW.y) * DEVICE_SCALE);
  for (let y = cy - SEARCH_RADIUS; y <= cy + SEARCH_RADIUS; y += 1) {
    for (let x = cx - SEARCH_RADIUS; x <= cx + SEARCH_RADIUS; x += 1) {
      const i = (y * image.width + x) * 4;
      if (color.every((channel, c) => Math.abs(image.data[i + c]! - channel) <= 1)) return true;
    }
  }
  return false;
}

/** The stroke shows in full colour at its start, middle and end. */
function strokeShows(image: Rgba, stroke: { from: Point; to: Point }, color: Color = INK): boolean {
  const quarter = (stroke.to.x - stroke.from.x) / 4;
  return [1, 2, 3].every((k) => showsNear(image, { x: stroke.from.x + k * quarter, y: stroke.from.y }, color));
}

/** The runs of rows that hold the colour (each channel within ±1), top to bottom. */
function rowBands(image: Rgba, color: Color, skip: readonly { top: number; bottom: number }[] = []): { top: number; bottom: number }[] {
  // Rows closer than this belong to one stroke, however it moves.
  const joinGap = SEARCH_RADIUS;
  const bands: { top: number; bottom: number }[] = [];
  for (let y = 0; y < image.height; y += 1) {
    if (skip.some((band) => y >= band.top - joinGap && y <= band.bottom + joinGap)) continue;
    let found = false;
    for (let x = 0; x < image.width && !found; x += 1) {
      const i = (y * image.width + x) * 4;
      found = color.every((channel, c) => Math.abs(image.data[i + c]! - channel) <= 1);
    }
    if (!found) continue;
    const last = bands.at(-1);
    if (last && y - last.bottom <= joinGap) last.bottom = y;
    else bands.push({ top: y, bottom: y });
  }
  return bands;
}

/** Waits until the view satisfies the check (the engine draws a few frames after each input). */
async function untilView(page: Page, check: (image: Rgba) => boolean, what: string): Promise<Rgba> {
  const deadline = Date.now() + SLOW.timeout;
  for (;;) {
    const image = await view(page);
    if (check(image)) return image;
    if (Date.now() > deadline) {
      // Left for a person to look at; never compared.
      await page.screenshot({ path: failedView(what), clip: VIEW });
      throw new Error(`the view never showed ${what} (see ${failedView(what)})`);
    }
    await page.waitForTimeout(100);
  }
}

async function drawStroke(page: Page, stroke: { from: Point; to: Point }): Promise<void> {
  await page.mouse.move(stroke.from.x, stroke.from.y);
  await page.mouse.down();
  await page.mouse.move(stroke.to.x, stroke.to.y, { steps: 24 });
  await page.mouse.up();
}

/** The project files in the browser build's documents folder, read from its file store. */
function projectFiles(page: Page): Promise<string[]> {
  return page.evaluate((folder) => {
    const host = (globalThis as { __scrivelHost?: { files?: Map<string, Uint8Array> } }).__scrivelHost;
    return [...(host?.files?.keys() ?? [])].filter((path) => path.startsWith(folder));
  }, DOCUMENTS);
}

const layerNames = (page: Page): Promise<string[]> =>
  page.getByRole('list', { name: 'Layer list' }).locator('.layer-row-name, .layer-row-rename').allTextContents();

/** The round half-way mix of the ink over the paper a 50 % stroke gives. */
const HALF_INK: Color = [0, 1, 2].map((c) => Math.round((INK[c]! + PAPER[c]!) / 2)) as unknown as Color;

describe('a drawing from start to reopening', () => {
  it('draws, layers, undoes, plays and comes back the same after reopening', async () => {
    const page = await web.browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: DEVICE_SCALE });
    const logs: string[] = [];
    page.on('console', (message) => logs.push(message.text()));
    await page.goto(`${web.origin}/canva?w=1280&h=800`);
    await expect.poll(() => logs.some((line) => line.startsWith('[ENGINE] renderer ready: ')), SLOW).toBe(true);

    // The canvas shows the screen's background; an untouched canvas writes no file.
    await untilView(page, (image) => showsNear(image, middleOf(FIRST), PAPER), 'the paper colour');
    expect(await projectFiles(page)).toEqual([]);

    // The brush by its visible name, the colour by its hex code.
    await page.getByRole('searchbox', { name: 'Search brushes' }).fill('monoline');
    const monoline = page.getByRole('tabpanel', { name: 'Brushes' }).getByRole('button', { name: 'Monoline', exact: true });
    await monoline.click();
    await expect.poll(() => monoline.getAttribute('aria-pressed')).toBe('true');
    const hex = page.getByRole('textbox', { name: 'Hex color' });
    await hex.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('3a5fcd');
    await page.keyboard.press('Enter');
    await expect.poll(() => hex.inputValue()).toMatch(/^#?3A5FCD$/i);

    await drawStroke(page, FIRST);
    await untilView(page, (image) => strokeShows(image, FIRST), 'the first stroke');
    // The autosave follows half a second after the change.
    await expect.poll(() => projectFiles(page), { timeout: 5000 }).toHaveLength(1);
    const [file] = await projectFiles(page);
    expect(file).toMatch(/^\/scrivel\/Documents\/projects\/[0-9a-f-]{36}\.scrivfile$/);

    // A second layer, drawn on.
    await page.getByRole('button', { name: 'New layer' }).click();
    await expect.poll(() => layerNames(page), SLOW).toHaveLength(2);
    const [upper, lower] = await layerNames(page);
    await drawStroke(page, SECOND);
    await untilView(page, (image) => strokeShows(image, SECOND) && strokeShows(image, FIRST), 'both strokes');

    // Undo and redo by the buttons, then by Ctrl+Z and Ctrl+Shift+Z.
    const undo = page.getByRole('button', { name: 'Undo', exact: true });
    const redo = page.getByRole('button', { name: 'Redo', exact: true });
    const secondGone = (image: Rgba) => !strokeShows(image, SECOND) && strokeShows(image, FIRST);
    const bothShow = (image: Rgba) => strokeShows(image, SECOND) && strokeShows(image, FIRST);
    await undo.click();
    await untilView(page, secondGone, 'the second stroke undone by the button');
    await redo.click();
    await untilView(page, bothShow, 'the second stroke redone by the button');
    await page.mouse.move(640, 790);
    await page.keyboard.press('Control+z');
    await untilView(page, secondGone, 'the second stroke undone by Ctrl+Z');
    await page.keyboard.press('Control+Shift+z');
    await untilView(page, bothShow, 'the second stroke redone by Ctrl+Shift+Z');

    // Hiding the upper layer hides its stroke only; showing it brings it back.
    await page.getByRole('button', { name: `Hide ${upper}` }).click();
    await untilView(page, secondGone, 'the upper layer hidden');
    await page.getByRole('button', { name: `Show ${upper}` }).click();
    await untilView(page, bothShow, 'the upper layer shown again');

    // Key 5 sets the opacity to 50 %: the third stroke mixes the ink half-way into the paper.
    await page.keyboard.press('5');
    await expect
      .poll(() => page.getByRole('toolbar', { name: 'Tool options' }).getByRole('slider', { name: 'Opacity' }).getAttribute('aria-valuetext'))
      .toBe('50%');
    await drawStroke(page, THIRD);
    const halfDrawn = await untilView(page, (image) => strokeShows(image, THIRD, HALF_INK), 'the third stroke at half opacity');
    expect(strokeShows(halfDrawn, THIRD, INK)).toBe(false);
    await page.keyboard.press('0');

    // Frame-by-frame: each layer is a frame. While playing, the playhead walks through both frames
    // and the view shows the strokes on them.
    await page.getByRole('button', { name: 'Animation', exact: true }).click();
    await page.getByRole('switch', { name: 'Frame-by-frame' }).click();
    await page.keyboard.press('Escape');
    const timeline = page.getByRole('region', { name: 'Frames' });
    await timeline.getByRole('button', { name: 'Play' }).click();
    const playing = () => timeline.locator('.frame-thumb[data-playing]').getAttribute('aria-label');
    await expect.poll(playing, SLOW).toBe('Frame 1');
    await expect.poll(playing, SLOW).toBe('Frame 2');
    await untilView(page, (image) => strokeShows(image, FIRST), 'the first frame while playing');
    await untilView(page, (image) => strokeShows(image, SECOND), 'the second frame while playing');
    await timeline.getByRole('button', { name: 'Pause' }).click();
    await page.getByRole('button', { name: 'Animation', exact: true }).click();
    await page.getByRole('switch', { name: 'Frame-by-frame' }).click();
    await page.keyboard.press('Escape');
    await untilView(page, (image) => bothShow(image) && strokeShows(image, THIRD, HALF_INK), 'every stroke again');

    // Every change is saved; reopening the file by its address shows the same layers and strokes.
    await expect.poll(() => logs.some((line) => /^\[SAVE\] [0-9a-f-]{36} strokes=3 images=0$/.test(line)), SLOW).toBe(true);
    const id = file!.slice(DOCUMENTS.length, -'.scrivfile'.length);
    // The browser build keeps its files for the life of the page: the project is reopened by an
    // in-page navigation, as the library's link does.
    await page.evaluate((address) => {
      window.history.pushState(null, '', address);
      window.dispatchEvent(new PopStateEvent('popstate'));
    }, `/canva?id=${id}`);
    expect(new URL(page.url()).searchParams.get('id')).toBe(id);
    await expect.poll(() => layerNames(page), SLOW).toEqual([upper, lower]);
    // Frame-by-frame was turned off before leaving, and comes back off.
    await page.getByRole('button', { name: 'Animation', exact: true }).click();
    expect(await page.getByRole('switch', { name: 'Frame-by-frame' }).getAttribute('aria-checked')).toBe('false');
    await page.keyboard.press('Escape');
    // An opened project is fitted to the view anew: the strokes are compared by their order from
    // top to bottom, not by their place on the page.
    await untilView(
      page,
      (image) => {
        const ink = rowBands(image, INK);
        // The edges of a full-colour stroke pass through the half mix too: only rows away from
        // them count.
        const half = rowBands(image, HALF_INK, ink);
        return ink.length === 2 && half.length === 1 && half[0]!.top > ink[1]!.bottom;
      },
      'the reopened strokes, two in full colour above one at half opacity',
    );
    await page.close();
  }, 120_000);

  // The strokes move by default, so this also checks that switching the mode on lays the moving
  // strokes out again: the frame that is not playing must show as a faint onion skin.
  it('shows only the playing frame at full strength', async () => {
    const page = await web.browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: DEVICE_SCALE });
    const logs: string[] = [];
    page.on('console', (message) => logs.push(message.text()));
    await page.goto(`${web.origin}/canva?w=1280&h=800&brush=monoline`);
    await expect.poll(() => logs.some((line) => line.startsWith('[ENGINE] renderer ready: ')), SLOW).toBe(true);
    const black: Color = [0, 0, 0];
    await drawStroke(page, FIRST);
    await untilView(page, (image) => strokeShows(image, FIRST, black), 'the first stroke');
    await page.getByRole('button', { name: 'New layer' }).click();
    await expect.poll(() => layerNames(page), SLOW).toHaveLength(2);
    await drawStroke(page, SECOND);
    await untilView(page, (image) => strokeShows(image, SECOND, black), 'the second stroke');
    await page.getByRole('button', { name: 'Animation', exact: true }).click();
    await page.getByRole('switch', { name: 'Frame-by-frame' }).click();
    await page.keyboard.press('Escape');
    await page.getByRole('region', { name: 'Frames' }).getByRole('button', { name: 'Play' }).click();
    await untilView(
      page,
      (image) => strokeShows(image, FIRST, black) !== strokeShows(image, SECOND, black),
      'one frame at full strength and the other faint',
    );
    await page.close();
  }, 60_000);
});
