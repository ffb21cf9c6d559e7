import { LANGUAGE_STORE_INSTANCE } from '../i18n/languages';
import { createBrowserHost } from './browserHost';
import { installErrorForwarding } from './errorForwarding';
import { createShellHost } from './nativeHost';
import type { BuildRecord, Host, InjectedHost } from './types';

/**
 * The one host of the page. On the desktop it is built from the object the shell injects before
 * any page script; in a plain browser page it is the in-memory stand-alone host.
 */

declare global {
  var __SCRIVEL_HOST__: unknown;
  /** The in-memory host, published for inspection from the browser console. */
  var __scrivelHost: Host | undefined;
}

export type SelfTestRun = (host: Host) => Promise<void>;

/** After start-up settles, so the self-test measures a quiet page. */
export const SELF_TEST_DELAY_MS = 3_000;
const BYTES_PER_GIB = 1_073_741_824;
const BUILD_LINE_SEPARATOR = ' · ';
const SHORT_REVISION_LENGTH = 7;
const DATE_LENGTH = 10;

let pageHost: Host | undefined;
let selfTestLoader: (() => Promise<SelfTestRun>) | undefined;
let shellReadyNotified = false;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

/**
 * The injected host object, or undefined outside the desktop. A present but malformed object is
 * an error: falling back to the in-memory host would silently keep the user's work in memory only.
 */
export function injectedHost(): InjectedHost | undefined {
  const injected = globalThis.__SCRIVEL_HOST__;
  if (injected === undefined || injected === null) {
    return undefined;
  }
  const paths = isRecord(injected) ? injected.paths : undefined;
  if (!isRecord(paths) || typeof paths.document !== 'string' || typeof paths.cache !== 'string') {
    throw new Error('the injected host object has no valid paths');
  }
  return injected as unknown as InjectedHost;
}

/** Registers how the self-test part of the interface is loaded when the shell asks for it. */
export function setSelfTestLoader(load: () => Promise<SelfTestRun>): void {
  selfTestLoader = load;
}

async function runSelfTest(host: Host): Promise<void> {
  try {
    if (!selfTestLoader) {
      throw new Error('no self-test part in this interface');
    }
    const run = await selfTestLoader();
    await run(host);
  } catch (error) {
    // The shell waits for the verdict to exit; a self-test that cannot run is a failed one.
    const detail = error instanceof Error ? error.message : String(error);
    const report = {
      ok: false,
      userAgent: globalThis.navigator?.userAgent ?? '',
      checks: [{ name: 'self-test start', ok: false, ms: 0, detail }],
    };
    await host.finishSelfTest(false, JSON.stringify(report, null, 2));
  }
}

/** Lets the shell's update prompt speak the web view's language. */
function rememberSystemLanguage(host: Host): void {
  const language = globalThis.navigator?.language;
  if (language && language !== host.kv.get('desktop', 'system-language')) {
    host.kv.set('desktop', 'system-language', language);
  }
}

function deviceMemoryBytes(): number | null {
  const gib: unknown = (globalThis.navigator as { deviceMemory?: unknown } | undefined)?.deviceMemory;
  return typeof gib === 'number' ? gib * BYTES_PER_GIB : null;
}

function pageStorage(): Storage | undefined {
  try {
    return globalThis.localStorage ?? undefined;
  } catch {
    // Pages with storage blocked throw on access.
    return undefined;
  }
}

function createPageHost(): Host {
  const injected = injectedHost();
  if (!injected) {
    const storage = pageStorage();
    const host = createBrowserHost({
      download: true,
      totalMemoryBytes: deviceMemoryBytes(),
      // The language choice survives a reload even though drawings in a plain page do not.
      ...(storage ? { durableKv: { storage, instances: [LANGUAGE_STORE_INSTANCE] } } : {}),
    });
    globalThis.__scrivelHost = host;
    return host;
  }
  const host = createShellHost(injected);
  rememberSystemLanguage(host);
  if (injected.selfTest === true) {
    setTimeout(() => void runSelfTest(host), SELF_TEST_DELAY_MS);
  }
  if (typeof globalThis.addEventListener === 'function') {
    installErrorForwarding(globalThis, (message) => getHost().logError(message));
  }
  return host;
}

export function getHost(): Host {
  pageHost ??= createPageHost();
  return pageHost;
}

export function setHost(host: Host): void {
  pageHost = host;
}

/** Tells the shell, once per page, that the interface can be shown. */
export function notifyShellReady(): void {
  if (shellReadyNotified) {
    return;
  }
  shellReadyNotified = true;
  void getHost().appReady();
}

export function formatBuildLine(build: BuildRecord | null | undefined): string | null {
  if (!build) {
    return null;
  }
  const parts = [`Desktop ${build.version}`];
  if (build.number) {
    parts.push(`build ${build.number}`);
  } else if (!build.sha) {
    parts.push('dev');
  }
  if (build.sha) {
    parts.push(build.sha.slice(0, SHORT_REVISION_LENGTH));
  }
  if (build.date) {
    parts.push(build.date.slice(0, DATE_LENGTH));
  }
  return parts.join(BUILD_LINE_SEPARATOR);
}

/** The desktop build line for the about screen, or null outside the desktop. */
export function desktopBuildLine(): string | null {
  const injected = injectedHost();
  return injected ? formatBuildLine(injected.build) : null;
}
