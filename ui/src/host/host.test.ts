import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BuildRecord, InjectedHost } from './types';

type HostModule = typeof import('./host');

/** Each test gets the module as a fresh page would: no host yet, ready not yet sent. */
async function freshPage(): Promise<HostModule> {
  vi.resetModules();
  return import('./host');
}

const SHA = '0123456789abcdef0123456789abcdef01234567';

function desktopPage(overrides: Partial<InjectedHost> = {}) {
  const injected: InjectedHost = {
    paths: { document: '/home/me/.local/share/com.oskelworks.scrivel/Documents', cache: '/home/me/.cache/x' },
    kv: { desktop: { 'system-language': 'en-GB' } },
    selfTest: false,
    build: { version: '1.4.0', number: '9', sha: SHA, date: '2026-12-01T08:30:00Z' },
    ...overrides,
  };
  const postMessage = vi.fn(
    async (_message: { command: string; args: Record<string, unknown> }) => undefined,
  );
  vi.stubGlobal('__SCRIVEL_HOST__', injected);
  vi.stubGlobal('webkit', { messageHandlers: { scrivel: { postMessage } } });
  return { injected, postMessage };
}

beforeEach(() => {
  vi.stubGlobal('navigator', { language: 'de-DE', userAgent: 'test-agent' });
  vi.stubGlobal('__scrivelHost', undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe('getHost', () => {
  it('builds the in-memory host in a plain page, once, and publishes it', async () => {
    vi.stubGlobal('navigator', { language: 'de-DE', deviceMemory: 4 });
    const { getHost } = await freshPage();
    const host = getHost();
    expect(host.kind).toBe('browser');
    expect(getHost()).toBe(host);
    expect(globalThis.__scrivelHost).toBe(host);
    expect(host.paths.document).toBe('/scrivel/Documents');
    expect(host.totalMemoryBytes).toBe(4 * 1_073_741_824);
  });

  it('builds the shell host from the injected object and sends commands through the bridge', async () => {
    const { injected, postMessage } = desktopPage();
    const { getHost } = await freshPage();
    const host = getHost();
    expect(host.kind).toBe('native');
    expect(getHost()).toBe(host);
    expect(host.paths).toEqual(injected.paths);
    expect(globalThis.__scrivelHost).toBeUndefined();
    await host.logError('hello');
    expect(postMessage).toHaveBeenLastCalledWith({ command: 'log_error', args: { message: 'hello' } });
  });

  it('stores the web view language for the shell only when it changed', async () => {
    const { postMessage } = desktopPage();
    const { getHost } = await freshPage();
    expect(getHost().kv.get('desktop', 'system-language')).toBe('de-DE');
    expect(postMessage).toHaveBeenCalledWith({
      command: 'kv_set',
      args: { instance: 'desktop', key: 'system-language', value: 'de-DE' },
    });

    vi.stubGlobal('navigator', { language: 'en-GB' });
    const unchanged = desktopPage();
    (await freshPage()).getHost();
    expect(unchanged.postMessage).not.toHaveBeenCalled();
  });

  it('refuses a malformed injected object instead of silently keeping files in memory', async () => {
    vi.stubGlobal('__SCRIVEL_HOST__', { kv: {} });
    const { getHost } = await freshPage();
    expect(() => getHost()).toThrow('the injected host object has no valid paths');
  });

  it('uses a substituted host from then on', async () => {
    const { getHost, setHost } = await freshPage();
    const { createBrowserHost } = await import('./browserHost');
    const substitute = createBrowserHost({ download: false, totalMemoryBytes: 1 });
    setHost(substitute);
    expect(getHost()).toBe(substitute);
  });

  it('forwards uncaught errors of a desktop page to the shell log', async () => {
    const page = new EventTarget();
    vi.stubGlobal('addEventListener', page.addEventListener.bind(page));
    const { postMessage } = desktopPage();
    (await freshPage()).getHost();
    page.dispatchEvent(Object.assign(new Event('unhandledrejection'), { reason: 'lost' }));
    expect(postMessage).toHaveBeenLastCalledWith({
      command: 'log_error',
      args: { message: '[unhandledrejection] lost' },
    });
  });
});

describe('self-test start', () => {
  it('runs the registered self-test 3 s after the first getHost in self-test mode', async () => {
    vi.useFakeTimers();
    desktopPage({ selfTest: true });
    const { getHost, setSelfTestLoader } = await freshPage();
    const run = vi.fn(async () => undefined);
    setSelfTestLoader(async () => run);
    const host = getHost();
    await vi.advanceTimersByTimeAsync(2_999);
    expect(run).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(run).toHaveBeenCalledExactlyOnceWith(host);
  });

  it('fails the self-test when no self-test part can be loaded', async () => {
    vi.useFakeTimers();
    const { postMessage } = desktopPage({ selfTest: true });
    (await freshPage()).getHost();
    await vi.advanceTimersByTimeAsync(3_000);
    const call = postMessage.mock.calls.find(([message]) => message.command === 'self_test_done');
    expect(call?.[0].args.ok).toBe(false);
    const report = JSON.parse(String(call?.[0].args.report));
    expect(report).toMatchObject({ ok: false, userAgent: 'test-agent', checks: [{ ok: false }] });
  });

  it('does not run outside self-test mode', async () => {
    vi.useFakeTimers();
    desktopPage();
    const { getHost, setSelfTestLoader } = await freshPage();
    const load = vi.fn(async () => async () => undefined);
    setSelfTestLoader(load);
    getHost();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(load).not.toHaveBeenCalled();
  });
});

describe('notifyShellReady', () => {
  it('calls app_ready once per page', async () => {
    const { postMessage } = desktopPage();
    const { notifyShellReady } = await freshPage();
    notifyShellReady();
    notifyShellReady();
    notifyShellReady();
    const readyCalls = postMessage.mock.calls.filter(([message]) => message.command === 'app_ready');
    expect(readyCalls).toHaveLength(1);
  });
});

describe('build line', () => {
  const date = '2026-12-01T08:30:00Z';
  it.each<[BuildRecord | null | undefined, string | null]>([
    [null, null],
    [undefined, null],
    [{ version: '1.4.0', number: '9', sha: SHA, date }, 'Desktop 1.4.0 · build 9 · 0123456 · 2026-12-01'],
    [{ version: '1.4.0', number: '9' }, 'Desktop 1.4.0 · build 9'],
    [{ version: '1.4.0', sha: SHA }, 'Desktop 1.4.0 · 0123456'],
    [{ version: '1.4.0' }, 'Desktop 1.4.0 · dev'],
    [{ version: '1.4.0', date }, 'Desktop 1.4.0 · dev · 2026-12-01'],
    [{ version: '1.4.0', number: '', sha: '', date: '' }, 'Desktop 1.4.0 · dev'],
  ])('formatBuildLine(%j) is %j', async (build, line) => {
    const { formatBuildLine } = await freshPage();
    expect(formatBuildLine(build)).toBe(line);
  });

  it('desktopBuildLine formats the injected build, and is null outside the desktop', async () => {
    expect((await freshPage()).desktopBuildLine()).toBeNull();
    desktopPage();
    expect((await freshPage()).desktopBuildLine()).toBe('Desktop 1.4.0 · build 9 · 0123456 · 2026-12-01');
  });
});
