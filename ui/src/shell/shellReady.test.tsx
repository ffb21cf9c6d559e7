// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBrowserHost } from '../host/browserHost';
import type { PageSignals } from './shellReady';

type Modules = [typeof import('../host/host'), typeof import('./shellReady')];

/** A fresh page: no host yet, app_ready not yet sent. */
async function freshPage(): Promise<Modules> {
  vi.resetModules();
  return Promise.all([import('../host/host'), import('./shellReady')]);
}

interface Page {
  signals: PageSignals;
  settleFonts(failed?: boolean): Promise<void>;
  runFrame(): Promise<void>;
}

function page(visible: boolean): Page {
  let settle: (failed: boolean) => void = () => undefined;
  const fonts = new Promise<void>((resolve, reject) => {
    settle = (failed) => (failed ? reject(new Error('font failed')) : resolve());
  });
  let frames: (() => void)[] = [];
  return {
    signals: {
      fontsReady: () => fonts,
      visible: () => visible,
      requestAnimationFrame: (callback) => void frames.push(callback),
    },
    async settleFonts(failed = false) {
      settle(failed);
      await act(async () => undefined);
    },
    async runFrame() {
      const due = frames;
      frames = [];
      for (const callback of due) callback();
      await act(async () => undefined);
    },
  };
}

beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  document.body.innerHTML = '<div id="root"></div>';
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('app_ready', () => {
  it.each<[string, boolean]>([
    ['a failed font', true],
    ['loaded fonts', false],
  ])('goes to the shell after the first render is painted with its fonts (%s)', async (_, failed) => {
    const [host, ready] = await freshPage();
    const shell = createBrowserHost({ download: false, totalMemoryBytes: null });
    const seenAtReady: (string | null)[] = [];
    vi.spyOn(shell, 'appReady').mockImplementation(async () => {
      seenAtReady.push(document.getElementById('layout')?.textContent ?? null);
    });
    host.setHost(shell);
    const shown = page(true);

    const root = createRoot(document.getElementById('root')!);
    await act(async () => {
      root.render(
        <>
          <p id="layout">layout</p>
          <ready.ShellReadySignal signals={shown.signals} />
        </>,
      );
    });
    await shown.runFrame();
    expect(seenAtReady, 'not before the fonts are settled').toEqual([]);
    await shown.settleFonts(failed);
    expect(seenAtReady, 'not before a frame is painted').toEqual([]);
    await shown.runFrame();
    expect(seenAtReady, 'the frame callback runs before its paint').toEqual([]);
    await shown.runFrame();
    expect(seenAtReady).toEqual(['layout']);
    await shown.runFrame();
    expect(seenAtReady).toHaveLength(1);
    act(() => root.unmount());
  });

  it('is sent by the page only once its first render is painted with its fonts', async () => {
    vi.resetModules();
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    const postMessage = vi.fn(async (_message: { command: string }) => undefined);
    // The self-test page: a plain root layout, whose checks wait on a timer that never fires here.
    vi.stubGlobal('__SCRIVEL_HOST__', {
      paths: { document: '/d', cache: '/c' },
      kv: {},
      selfTest: true,
    });
    vi.stubGlobal('webkit', { messageHandlers: { scrivel: { postMessage } } });
    let settleFonts: () => void = () => undefined;
    const fontsReady = new Promise<void>((resolve) => (settleFonts = resolve));
    Object.defineProperty(document, 'fonts', { value: { ready: fontsReady }, configurable: true });
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    const readySent = () => postMessage.mock.calls.some(([message]) => message.command === 'app_ready');

    await act(async () => {
      await import('../main');
    });
    expect(document.getElementById('engine-status')?.textContent).toBe('self-test running');
    expect(readySent(), 'not before the fonts are settled').toBe(false);
    settleFonts();
    for (let frame = 0; frame < 2; frame += 1) {
      await act(async () => undefined);
      expect(readySent(), 'not before a frame is painted').toBe(false);
      frames.splice(0).forEach((callback) => callback(0));
    }
    await act(async () => undefined);
    expect(readySent()).toBe(true);
    vi.clearAllTimers();
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('does not wait for frames in a hidden page, which paints none', async () => {
    const [host, ready] = await freshPage();
    const shell = createBrowserHost({ download: false, totalMemoryBytes: null });
    const appReady = vi.spyOn(shell, 'appReady');
    host.setHost(shell);
    const hidden = page(false);
    const root = createRoot(document.getElementById('root')!);
    await act(async () => {
      root.render(<ready.ShellReadySignal signals={hidden.signals} />);
    });
    expect(appReady).not.toHaveBeenCalled();
    await hidden.settleFonts();
    expect(appReady).toHaveBeenCalledTimes(1);
    act(() => root.unmount());
  });
});
