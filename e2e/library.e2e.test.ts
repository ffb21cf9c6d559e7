// The explorer in Chromium on the web build, used as a person would: the empty state, a new
// canvas from a preset that is drawn on and left, then duplicate, rename, search, sort, folders and
// delete, all by pointer and keyboard.
import { fileURLToPath } from 'node:url';
import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { decodePng } from './png';
import { useWebBuild } from './webBuild';

const SLOW = { timeout: 20_000 };
// Written for a person to look at after a run; never compared.
const SCREENSHOT_FOR_REVIEW = fileURLToPath(new URL('../build/e2e/library.png', import.meta.url));

const web = useWebBuild();

const card = (page: Page, title: string): Locator =>
  page.getByRole('list', { name: 'Drawings' }).getByRole('listitem').filter({ has: page.getByText(title, { exact: true }) });

async function cardTitles(page: Page): Promise<string[]> {
  return page.getByRole('list', { name: 'Drawings' }).locator('.project-card-title').allTextContents();
}

async function selectOnly(page: Page, title: string): Promise<void> {
  await page.keyboard.press('Escape');
  await card(page, title).click({ modifiers: ['Control'] });
  await expect.poll(() => page.getByText('Selected: 1').isVisible()).toBe(true);
}

async function renameSelected(page: Page, title: string): Promise<void> {
  await page.keyboard.press('F2');
  const field = page.getByRole('textbox', { name: 'Drawing title' });
  await expect.poll(() => field.isVisible()).toBe(true);
  await field.fill(title);
  await page.keyboard.press('Enter');
  await expect.poll(() => card(page, title).count()).toBe(1);
}

async function toast(page: Page, text: string): Promise<void> {
  await expect.poll(() => page.locator('.toast-stack-item', { hasText: text }).isVisible()).toBe(true);
}

describe('explorer', () => {
  it('creates, draws, finds, sorts, renames, duplicates, files and deletes drawings', async () => {
    const page = await web.browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 2 });
    const logs: string[] = [];
    page.on('console', (message) => logs.push(message.text()));
    await page.goto(`${web.origin}/`);

    // Empty library.
    await expect.poll(() => page.getByText('Create your first animated Scrivel in seconds.').isVisible()).toBe(true);
    await page.getByRole('main').getByRole('button', { name: 'Create a canvas' }).click();
    const dialog = page.getByRole('dialog', { name: 'New canvas' });
    await expect.poll(() => dialog.isVisible()).toBe(true);
    await dialog.getByRole('button', { name: /Square/ }).click();

    // Draw on the new square canvas and go back.
    await expect.poll(() => new URL(page.url()).pathname).toBe('/canva');
    expect(new URL(page.url()).searchParams.get('w')).toBe('1080');
    await expect.poll(() => logs.some((line) => line.startsWith('[ENGINE] renderer ready')), SLOW).toBe(true);
    await page.mouse.move(500, 300);
    await page.mouse.down();
    await page.mouse.move(780, 520, { steps: 20 });
    await page.mouse.up();
    await expect.poll(() => logs.some((line) => /^\[SAVE\] [0-9a-f-]{36} strokes=1/.test(line)), SLOW).toBe(true);
    // The thumbnail is made 1.5 s after the last change; a person lingers that long.
    await page.waitForTimeout(2500);
    await page.getByRole('button', { name: 'Back', exact: true }).click();

    // The card shows the drawing's thumbnail and its age.
    await expect.poll(() => new URL(page.url()).pathname).toBe('/');
    const first = card(page, 'Untitled');
    await expect.poll(() => first.getByText(/Edited just now$/).isVisible(), SLOW).toBe(true);
    await expect
      .poll(async () => {
        // The picture's inner part only: its rounded corners show the card behind them.
        const picture = decodePng(await first.locator('.project-card-thumb').screenshot());
        let darkest = 255;
        for (let y = Math.floor(picture.height * 0.1); y < picture.height * 0.9; y++) {
          for (let x = Math.floor(picture.width * 0.1); x < picture.width * 0.9; x++) {
            darkest = Math.min(darkest, picture.data[(y * picture.width + x) * 4]!);
          }
        }
        return darkest;
      }, SLOW)
      .toBeLessThan(120);

    // Duplicate with Ctrl+D, then rename both with F2.
    await selectOnly(page, 'Untitled');
    await page.keyboard.press('Control+d');
    await toast(page, 'Canvas duplicated');
    await expect.poll(() => card(page, 'Untitled copy').count()).toBe(1);
    await renameSelected(page, 'Cat 10');
    await selectOnly(page, 'Untitled copy');
    await renameSelected(page, 'Cat 2');
    await selectOnly(page, 'Cat 2');
    await page.keyboard.press('Control+d');
    await expect.poll(() => card(page, 'Cat 2 copy').count()).toBe(1);
    await selectOnly(page, 'Cat 2 copy');
    await renameSelected(page, 'Été à la plage');
    await page.keyboard.press('Escape');

    // Sort by name: "Cat 2" before "Cat 10".
    await page.getByRole('button', { name: /^Sort:/ }).click();
    await page.getByRole('menuitemradio', { name: 'Name' }).click();
    await expect.poll(() => cardTitles(page)).toEqual(['Cat 2', 'Cat 10', 'Été à la plage']);

    // A search typed without accents finds the accented title.
    await page.keyboard.press('Control+f');
    await page.keyboard.type('ete plage');
    await expect.poll(() => cardTitles(page)).toEqual(['Été à la plage']);
    await page.getByRole('button', { name: 'Clear search' }).click();
    await expect.poll(() => cardTitles(page)).toHaveLength(3);
    await page.getByRole('main').click({ position: { x: 900, y: 760 } });

    await page.screenshot({ path: SCREENSHOT_FOR_REVIEW });

    // Into a new folder; deleting its last drawing removes the folder.
    await card(page, 'Été à la plage').click({ button: 'right' });
    await page.getByRole('menuitem', { name: '+ New folder' }).click();
    await toast(page, 'Folder “Folder 1” created');
    const folderName = page.getByRole('textbox', { name: 'Folder name' });
    await expect.poll(() => folderName.isVisible()).toBe(true);
    await folderName.fill('Beach');
    await page.keyboard.press('Enter');
    const sidebar = page.getByRole('navigation', { name: 'Drawings and folders' });
    await sidebar.getByRole('button', { name: /Beach/ }).click();
    await expect.poll(() => page.getByRole('heading', { name: 'Beach' }).isVisible()).toBe(true);
    await expect.poll(() => cardTitles(page)).toEqual(['Été à la plage']);
    await card(page, 'Été à la plage').click({ button: 'right' });
    await page.getByRole('menuitem', { name: /^Delete/ }).click();
    const confirm = page.getByRole('dialog', { name: 'Delete 1 canvas?' });
    await expect.poll(() => confirm.isVisible()).toBe(true);
    await confirm.getByRole('button', { name: 'Delete', exact: true }).click();
    await toast(page, '1 canvas deleted');
    await expect.poll(() => sidebar.getByRole('button', { name: /Beach/ }).count()).toBe(0);
    await expect.poll(() => page.getByRole('heading', { name: 'All drawings' }).isVisible()).toBe(true);

    // Select both that are left, delete with the key and confirm with Enter.
    await page.keyboard.press('Control+a');
    await expect.poll(() => page.getByText('Selected: 2').isVisible()).toBe(true);
    await page.keyboard.press('Delete');
    await expect.poll(() => page.getByRole('dialog', { name: 'Delete 2 canvases?' }).isVisible()).toBe(true);
    await page.keyboard.press('Enter');
    await toast(page, '2 canvases deleted');
    await expect.poll(() => page.getByText('Create your first animated Scrivel in seconds.').isVisible()).toBe(true);
    await page.close();
  });

  it('shows a drawing left at once after its last stroke, and opens it fitted between the docks', async () => {
    const page = await web.browser.newPage({ viewport: { width: 1280, height: 800 } });
    const logs: string[] = [];
    page.on('console', (message) => logs.push(message.text()));
    await page.goto(`${web.origin}/`);
    await page.getByRole('main').getByRole('button', { name: 'Create a canvas' }).click();
    await page.getByRole('dialog', { name: 'New canvas' }).getByRole('button', { name: /Square/ }).click();
    await expect.poll(() => logs.some((line) => line.startsWith('[ENGINE] renderer ready')), SLOW).toBe(true);
    await page.mouse.move(500, 300);
    await page.mouse.down();
    await page.mouse.move(780, 520, { steps: 20 });
    await page.mouse.up();
    await expect.poll(() => page.getByRole('button', { name: 'Undo', exact: true }).isDisabled()).toBe(false);
    await page.getByRole('button', { name: 'Back', exact: true }).click();

    const drawing = card(page, 'Untitled');
    await expect.poll(() => drawing.locator('.project-card-thumb').evaluate((thumb) => getComputedStyle(thumb).backgroundImage), SLOW).toMatch(/^url\("data:image\/png/);

    // The 1080 px square between the left dock (244), the right dock (300), the options bar (52)
    // and the status bar (30), less the 32 px margin: 686 px wide, centred on (612, 411).
    await drawing.getByRole('button', { name: 'Open Untitled' }).click();
    await expect.poll(() => logs.some((line) => line.startsWith('[ENGINE] renderer ready')), SLOW).toBe(true);
    const paper = [0xe8, 0xe4, 0xdf];
    const isPaper = (image: ReturnType<typeof decodePng>, x: number, y: number) =>
      paper.every((channel, c) => Math.abs(image.data[(y * image.width + x) * 4 + c]! - channel) <= 2);
    const paperBounds = async () => {
      const image = decodePng(await page.screenshot({ animations: 'disabled' }));
      const across = [...Array(image.width).keys()].filter((x) => isPaper(image, x, 411));
      const down = [...Array(image.height).keys()].filter((y) => isPaper(image, 300, y));
      return { left: across[0], right: across.at(-1), top: down[0], bottom: down.at(-1) };
    };
    const expected = { left: 269, right: 954, top: 68, bottom: 753 };
    const near = (bounds: Record<keyof typeof expected, number | undefined>) =>
      (Object.keys(expected) as (keyof typeof expected)[]).every((edge) => Math.abs((bounds[edge] ?? -99) - expected[edge]) <= 2);
    const deadline = Date.now() + SLOW.timeout;
    let bounds = await paperBounds();
    while (!near(bounds) && Date.now() < deadline) {
      await page.waitForTimeout(200);
      bounds = await paperBounds();
    }
    expect(near(bounds), JSON.stringify(bounds)).toBe(true);
    await page.close();
  });

  it('speaks French once French is chosen in the settings, also after a reload', async () => {
    const page = await web.browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(`${web.origin}/`);
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByRole('button', { name: /App language/ }).click();
    await page.getByRole('radio', { name: 'Français' }).click();
    await page.getByRole('dialog', { name: 'Réglages' }).waitFor();
    for (let presses = 0; presses < 3 && (await page.getByRole('dialog').count()) > 0; presses++) {
      await page.keyboard.press('Escape');
    }
    const french = async () => {
      await expect.poll(() => page.getByRole('heading', { name: 'Tous les dessins' }).isVisible()).toBe(true);
      expect(await page.getByText('Créez votre premier Scrivel animé en quelques secondes.').isVisible()).toBe(true);
      expect(await page.getByRole('button', { name: 'Créer un canevas' }).count()).toBe(2);
      expect(await page.getByRole('searchbox', { name: 'Rechercher des dessins' }).isVisible()).toBe(true);
    };
    await french();
    await page.reload();
    await french();
    await page.close();
  });
});
