// The shell in Debian's Chromium: the settings menu switches the interface language at once and the
// choice survives a reload; the information pages open from it and lead back; unknown addresses
// get the not-found screen.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { useWebBuild } from './webBuild';

const web = useWebBuild();

async function openHome(): Promise<Page> {
  const page = await web.browser.newPage({ viewport: { width: 1280, height: 800 }, deviceScaleFactor: 2 });
  await page.goto(`${web.origin}/`);
  return page;
}

describe('shell', () => {
  it('switches to French from the settings menu, and stays French after a reload', async () => {
    const page = await openHome();
    await page.getByRole('button', { name: 'Settings', exact: true }).click();
    await page.getByRole('button', { name: /App language/ }).click();
    await page.getByRole('radio', { name: 'Français' }).click();
    await page.getByRole('dialog', { name: 'Réglages' }).waitFor();
    expect(await page.getByRole('button', { name: /Langue de l’app/ }).textContent()).toContain('Français');
    expect(await page.locator('html').getAttribute('lang')).toBe('fr');
    await page.screenshot({ path: 'build/e2e/shell.png' });

    await page.reload();
    await page.getByRole('button', { name: 'Réglages', exact: true }).click();
    await page.getByRole('dialog', { name: 'Réglages' }).waitFor();
    expect(await page.locator('html').getAttribute('lang')).toBe('fr');

    await page.getByRole('button', { name: 'Politique de confidentialité' }).click();
    await page.getByRole('heading', { level: 1, name: 'Politique de confidentialité' }).waitFor();
    expect(new URL(page.url()).pathname).toBe('/privacy');
    await page.getByRole('button', { name: 'Retour' }).click();
    await page.getByRole('button', { name: 'Réglages', exact: true }).waitFor();
    expect(new URL(page.url()).pathname).toBe('/');

    await page.getByRole('button', { name: 'Réglages', exact: true }).click();
    await page.getByRole('button', { name: /Langue de l’app/ }).click();
    await page.getByRole('radio', { name: 'English' }).click();
    await page.getByRole('dialog', { name: 'Settings' }).waitFor();
    await page.close();
  });

  it('shows the not-found screen for an unknown address', async () => {
    const page = await web.browser.newPage();
    await page.goto(`${web.origin}/no/such/screen`);
    await page.getByRole('heading', { name: 'Oops!' }).waitFor();
    await page.getByRole('link', { name: 'Go to home screen' }).click();
    await page.waitForURL((url) => url.pathname !== '/no/such/screen');
    await page.close();
  });
});
