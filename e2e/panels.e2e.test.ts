// The canvas panels on the web build in Chromium, driven with real pointer and keyboard input:
// a brush found by search becomes the brush, and a new layer is renamed and dragged below the
// one under it, each change coming back from the engine.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useWebBuild } from './webBuild';

const SLOW = { timeout: 20_000 };

const web = useWebBuild();

async function openCanvas(): Promise<Page> {
  const page = await web.browser.newPage({ viewport: { width: 1200, height: 800 } });
  const ready = new Promise<void>((resolve) =>
    page.on('console', (message) => message.text().startsWith('[ENGINE] renderer ready: ') && resolve()),
  );
  await page.goto(`${web.origin}/canva?w=1280&h=800`);
  await ready;
  return page;
}

const layerNames = (page: Page): Promise<string[]> =>
  page.getByRole('list', { name: 'Layer list' }).locator('.layer-row-name, .layer-row-rename').allTextContents();

describe('canvas panels', () => {
  it('picks a brush found by a search typed with an accent', async () => {
    const page = await openCanvas();
    await page.getByRole('searchbox', { name: 'Search brushes' }).fill('wét acrylic');
    const tile = page.getByRole('tabpanel', { name: 'Brushes' }).getByRole('button', { name: 'Wet Acrylic', exact: true });
    await expect.poll(() => page.locator('.brush-tile-name').allTextContents()).toEqual(['Wet Acrylic']);
    await tile.click();
    await expect.poll(() => tile.getAttribute('aria-pressed')).toBe('true');
    await page.getByRole('tab', { name: 'Settings' }).click();
    await expect.poll(() => page.getByRole('heading', { name: 'Wet Acrylic' }).count()).toBe(1);
    await page.close();
  }, 60_000);

  it('adds a layer, renames it with the keyboard and drags it below the first', async () => {
    const page = await openCanvas();
    const before = await layerNames(page);
    expect(before).toHaveLength(1);
    await page.getByRole('button', { name: 'New layer' }).click();
    await expect.poll(() => layerNames(page), SLOW).toHaveLength(2);
    const [added] = await layerNames(page);
    await page.getByRole('button', { name: `Rename ${added}` }).click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('Sky');
    await page.keyboard.press('Enter');
    await expect.poll(() => layerNames(page), SLOW).toEqual(['Sky', before[0]]);

    // Less than half a row leaves it in place; a full row moves it under the other layer.
    const grip = page.getByRole('button', { name: /^Move Sky/ });
    const box = (await grip.boundingBox())!;
    const drag = async (dy: number) => {
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 + dy, { steps: 8 });
      await page.mouse.up();
    };
    await drag(20);
    await page.waitForTimeout(300);
    expect(await layerNames(page)).toEqual(['Sky', before[0]]);
    await drag(46);
    await expect.poll(() => layerNames(page), SLOW).toEqual([before[0], 'Sky']);
    await page.close();
  }, 60_000);
});
