// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { storage } from '../common/kv';
import { createBrowserHost } from '../host/browserHost';
import { setHost } from '../host/host';
import { changeLanguage, i18n } from '../i18n/i18n';
import { LANGUAGE_STORE_INSTANCE, LANGUAGE_STORE_KEY } from '../i18n/languages';
import { shellRoutes } from './AppRoutes';
import { loadShellFonts, FONT_WAIT_LIMIT_MS, RootLayout } from './RootLayout';
import { PAGE_OPEN_DELAY_MS, SettingsMenu } from './SettingsMenu';

beforeEach(() => {
  setHost(createBrowserHost({ download: false, totalMemoryBytes: null }));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  changeLanguage('en');
});

function renderAt(path: string, routes = shellRoutes) {
  const router = createMemoryRouter(routes, { initialEntries: [path] });
  render(<RouterProvider router={router} />);
  return router;
}

describe('routes', () => {
  // Home is another area's screen; a stand-in keeps these tests to the shell.
  const withHomeStub = [{ path: '/', element: <p>home</p> }, ...shellRoutes];

  it('shows the not-found screen for an unknown address, with a way home', async () => {
    renderAt('/no/such/screen');
    expect(await screen.findByRole('heading', { name: 'Oops!' })).toBeTruthy();
    expect(screen.getByText("This screen doesn't exist.")).toBeTruthy();
    expect(screen.getByRole('link', { name: 'Go to home screen' }).getAttribute('href')).toBe('/');
  });

  it.each([
    ['/privacy', 'Politique de confidentialité'],
    ['/terms', 'Conditions d’utilisation'],
    ['/legal', 'Mentions légales'],
  ])('%s shows its page, and its back link goes home when opened directly', async (path, title) => {
    const router = renderAt(path, withHomeStub);
    expect(await screen.findByRole('heading', { level: 1, name: title })).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Retour' }));
    expect(router.state.location.pathname).toBe('/');
    expect(screen.getByText('home')).toBeTruthy();
  });

  it('returns from a page to the screen it was opened from', async () => {
    const router = renderAt('/somewhere');
    await screen.findByRole('heading', { name: 'Oops!' });
    await act(() => router.navigate('/legal'));
    await userEvent.click(screen.getByRole('button', { name: 'Retour' }));
    expect(router.state.location.pathname).toBe('/somewhere');
  });
});

describe('root layout', () => {
  const routes = (loadFonts: () => Promise<void>) => [
    { element: <RootLayout loadFonts={loadFonts} />, children: [{ path: '*', element: <p>screen</p> }] },
  ];

  it('renders nothing until the fonts are settled, loaded or failed', async () => {
    for (const outcome of ['loaded', 'failed'] as const) {
      let settle: () => void = () => undefined;
      const fonts = new Promise<void>((resolve, reject) => {
        settle = () => (outcome === 'loaded' ? resolve() : reject(new Error('no font')));
      });
      renderAt('/', routes(() => fonts));
      expect(screen.queryByText('screen')).toBeNull();
      await act(async () => settle());
      expect(screen.getByText('screen')).toBeTruthy();
      cleanup();
    }
  });

  it('stops waiting for fonts that never settle', async () => {
    vi.useFakeTimers();
    const fonts = { load: () => new Promise<FontFace[]>(() => undefined) } as unknown as FontFaceSet;
    const done = vi.fn();
    void loadShellFonts(fonts).then(done);
    await vi.advanceTimersByTimeAsync(FONT_WAIT_LIMIT_MS - 1);
    expect(done).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toHaveBeenCalled();
  });
});

describe('settings menu', () => {
  const menuRoutes = [
    { path: '/', element: <SettingsMenu /> },
    { path: '/privacy', element: <p>privacy page</p> },
  ];

  it('switches the language at once and keeps the choice', async () => {
    const user = userEvent.setup();
    renderAt('/', menuRoutes);
    await user.click(screen.getByRole('button', { name: 'Settings' }));
    const languageRow = screen.getByRole('button', { name: /App language/ });
    expect(languageRow.textContent).toContain('English');
    await user.click(languageRow);
    expect(screen.getByRole('radio', { name: 'English' }).getAttribute('aria-checked')).toBe('true');
    await user.click(screen.getByRole('radio', { name: 'Français' }));
    expect(screen.getByRole('button', { name: /Langue de l’app/ }).textContent).toContain('Français');
    expect(screen.getByRole('radio', { name: 'Français' }).getAttribute('aria-checked')).toBe('true');
    expect(screen.getByText('Politique de confidentialité')).toBeTruthy();
    expect(i18n.language).toBe('fr');
    expect(storage(LANGUAGE_STORE_INSTANCE).getString(LANGUAGE_STORE_KEY)).toBe('fr');
  });

  it('closes before opening an information page', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const user = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
    const router = renderAt('/', menuRoutes);
    await user.click(screen.getByRole('button', { name: 'Settings' }));
    await user.click(screen.getByRole('button', { name: 'Privacy policy' }));
    expect(screen.queryByRole('button', { name: 'Privacy policy' })).toBeNull();
    expect(router.state.location.pathname).toBe('/');
    await act(() => vi.advanceTimersByTimeAsync(PAGE_OPEN_DELAY_MS));
    expect(router.state.location.pathname).toBe('/privacy');
  });
});
