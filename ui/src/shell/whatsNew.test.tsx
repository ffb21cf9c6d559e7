// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { storage } from '../common/kv';
import { createBrowserHost } from '../host/browserHost';
import { setHost } from '../host/host';
import '../i18n/i18n';
import { availableFeatures, currentRelease, RELEASES, WHATS_NEW_VERSION } from './releases';
import { ShellDialogs, WHATS_NEW_FROM_ABOUT_DELAY_MS } from './ShellDialogs';
import { closeShellDialog, openAbout, openWhatsNew, useShellDialogs } from './dialogState';
import {
  isNewBrush,
  markBrushSeen,
  useWhatsNewOnExplorer,
  WHATS_NEW_DELAY_MS,
  WHATS_NEW_SEEN_KEY,
  whatsNewAtStart,
} from './whatsNew';

beforeEach(() => {
  setHost(createBrowserHost({ download: false, totalMemoryBytes: null }));
  closeShellDialog();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const seen = () => storage().getNumber(WHATS_NEW_SEEN_KEY);

describe("what's new at start", () => {
  it.each([
    ['a fresh installation only marks it seen', undefined, false, 'markSeen'],
    ['an update from before the news existed opens it', undefined, true, 'open'],
    ['an older release seen opens it', 2, false, 'open'],
    ['this release seen keeps it closed', 3, true, 'nothing'],
    ['a later release seen keeps it closed', 4, true, 'nothing'],
  ])('%s', (_case, stored, hasProjects, expected) => {
    if (stored !== undefined) storage().set(WHATS_NEW_SEEN_KEY, stored);
    expect(whatsNewAtStart(hasProjects)).toBe(expected);
  });

  function Explorer({ hasProjects }: { hasProjects: boolean }) {
    useWhatsNewOnExplorer(hasProjects);
    return null;
  }

  it('a first start never shows it, now or on the next start', async () => {
    vi.useFakeTimers();
    render(<Explorer hasProjects={false} />);
    await act(() => vi.advanceTimersByTimeAsync(WHATS_NEW_DELAY_MS));
    expect(useShellDialogs.getState().open).toBeNull();
    expect(seen()).toBe(WHATS_NEW_VERSION);
    cleanup();
    render(<Explorer hasProjects />);
    await act(() => vi.advanceTimersByTimeAsync(WHATS_NEW_DELAY_MS));
    expect(useShellDialogs.getState().open).toBeNull();
  });

  it('opens once the explorer has been shown a moment, and not if it was left before', async () => {
    vi.useFakeTimers();
    storage().set(WHATS_NEW_SEEN_KEY, 2);
    render(<Explorer hasProjects />);
    await act(() => vi.advanceTimersByTimeAsync(WHATS_NEW_DELAY_MS - 1));
    cleanup();
    await act(() => vi.advanceTimersByTimeAsync(WHATS_NEW_DELAY_MS));
    expect(useShellDialogs.getState().open).toBeNull();
    render(<Explorer hasProjects />);
    await act(() => vi.advanceTimersByTimeAsync(WHATS_NEW_DELAY_MS));
    expect(useShellDialogs.getState().open).toBe('whatsNew');
  });
});

describe('release features', () => {
  it('lists only features of this platform whose brushes the engine has', () => {
    const older = RELEASES.find((release) => release.version === 1);
    const ids = (features: { id: string }[]) => features.map((feature) => feature.id);
    expect(older && ids(availableFeatures(older, 'desktop'))).not.toContain('gallery');
    expect(older && ids(availableFeatures(older, 'android'))).toContain('gallery');
    const current = currentRelease();
    expect(current?.version).toBe(WHATS_NEW_VERSION);
    expect(current && ids(availableFeatures(current, 'desktop', 'engine-2026-10-01a'))).not.toContain('nature');
    expect(current && ids(availableFeatures(current, 'desktop'))).toContain('nature');
  });

  it('marks the current release brushes new until picked', () => {
    expect(isNewBrush('grass')).toBe(true);
    expect(isNewBrush('stardust')).toBe(false);
    markBrushSeen('grass');
    expect(isNewBrush('grass')).toBe(false);
    expect(isNewBrush('rain')).toBe(true);
  });
});

describe('shell dialogs', () => {
  function renderDialogs() {
    const router = createMemoryRouter(
      [
        { path: '/', element: <ShellDialogs /> },
        { path: '/canva', element: <ShellDialogs /> },
      ],
      { initialEntries: ['/'] },
    );
    render(<RouterProvider router={router} />);
    return router;
  }

  it("lists the release's features and counts as seen once closed", async () => {
    renderDialogs();
    act(openWhatsNew);
    expect(screen.getByRole('dialog', { name: 'What’s new in Scrivel 1.2' })).toBeTruthy();
    expect(screen.getByText('Nature brushes')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: 'Try it' })).toHaveLength(1);
    await userEvent.click(screen.getByRole('button', { name: 'Continue' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(seen()).toBe(WHATS_NEW_VERSION);
  });

  it('counts as seen when closed with Escape too', async () => {
    renderDialogs();
    act(openWhatsNew);
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(seen()).toBe(WHATS_NEW_VERSION);
  });

  it('"Try it" opens a new portrait canvas with the brush', async () => {
    const router = renderDialogs();
    act(openWhatsNew);
    await userEvent.click(screen.getByRole('button', { name: 'Try it' }));
    const query = new URLSearchParams(router.state.location.search);
    expect(router.state.location.pathname).toBe('/canva');
    expect([query.get('w'), query.get('h'), query.get('brush')]).toEqual(['1080', '1920', 'grass']);
    expect(query.get('_k')).toBeTruthy();
  });

  it('the about card shows the version and hands over to the news after it has closed', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    renderDialogs();
    act(openAbout);
    expect(screen.getByRole('dialog', { name: 'Scrivel' })).toBeTruthy();
    expect(screen.getByText('Version 1.2')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'What’s new' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(WHATS_NEW_FROM_ABOUT_DELAY_MS));
    expect(screen.getByRole('dialog', { name: 'What’s new in Scrivel 1.2' })).toBeTruthy();
  });
});
