// The built web app served by vite's preview server on a free port, and Debian's Chromium drawing
// through SwiftShader, started once per end-to-end file by `useWebBuild` and closed after its tests.
import { fileURLToPath } from 'node:url';
import { chromium, type Browser } from 'playwright-core';
import { preview } from 'vite';
import { afterAll, beforeAll } from 'vitest';

export const UI_ROOT = fileURLToPath(new URL('../ui/', import.meta.url));
export const CHROMIUM_FLAGS = [
  '--no-sandbox',
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface WebBuild {
  origin: string;
  browser: Browser;
  close(): Promise<void>;
}

export async function startWebBuild(): Promise<WebBuild> {
  const server = await preview({
    root: UI_ROOT,
    configFile: `${UI_ROOT}vite.config.ts`,
    logLevel: 'silent',
    preview: { host: '127.0.0.1', port: 0, strictPort: false },
  });
  const address = server.resolvedUrls?.local[0];
  if (!address) {
    await server.close();
    throw new Error('the preview server has no address');
  }
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS, headless: true });
  return {
    origin: new URL(address).origin,
    browser,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}

/**
 * Starts the web build and Chromium before the calling file's tests and closes both after them. The
 * fields can be read once the tests run.
 */
export function useWebBuild(): Pick<WebBuild, 'origin' | 'browser'> {
  let started: WebBuild | undefined;
  beforeAll(async () => {
    started = await startWebBuild();
  });
  afterAll(async () => {
    await started?.close();
  });
  const running = (): WebBuild => {
    if (!started) throw new Error('the web build is read before it has started');
    return started;
  };
  return {
    get origin() {
      return running().origin;
    },
    get browser() {
      return running().browser;
    },
  };
}
