// The desktop self-test's checks in Debian's Chromium, run by a small page on the in-memory host
// through the same engine client, worker and engine module as the app: among them the MP4 export
// (engine frames, WebCodecs H.264, muxed in the worker) and the GIF export of a 3 s 1080x1920
// canvas, whose every frame must be reported and whose file is read back frame by frame while
// the interface's animation frames keep coming.
import { mkdirSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser } from 'playwright-core';
import { build, preview, type PreviewServer } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { GIF_CHECK, MP4_CHECK } from '../ui/src/shell/engineChecks';
import { CHROMIUM_FLAGS, UI_ROOT } from './webBuild';

const PAGE_ROOT = fileURLToPath(new URL('./selfTestPage/', import.meta.url));
const OUT_DIR = fileURLToPath(new URL('../build/e2e/self-test-page/', import.meta.url));
const REPORT_FILE = fileURLToPath(new URL('../build/e2e/self-test-chromium.json', import.meta.url));
// Every check together, with a 1080x1920 GIF and an MP4 on software GL, on a shared machine.
const RUN_LIMIT_MS = 240_000;

interface Check {
  name: string;
  ok: boolean;
  ms: number;
  detail?: string;
}

let server: PreviewServer;
let browser: Browser;
let origin: string;

beforeAll(async () => {
  const shared = { configFile: `${UI_ROOT}vite.config.ts`, root: PAGE_ROOT, logLevel: 'silent' as const };
  await build({ ...shared, publicDir: `${UI_ROOT}public`, build: { outDir: OUT_DIR, emptyOutDir: true } });
  server = await preview({ ...shared, build: { outDir: OUT_DIR }, preview: { host: '127.0.0.1', port: 0, strictPort: false } });
  const address = server.resolvedUrls?.local[0];
  if (!address) throw new Error('the preview server has no address');
  origin = new URL(address).origin;
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS, headless: true });
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

describe('self-test in Chromium', () => {
  it(
    'passes every check, the MP4 and the 1080x1920 GIF export among them',
    async () => {
      const page = await browser.newPage({ viewport: { width: 800, height: 600 } });
      const reported = new Promise<string>((resolve) => {
        page.on('console', (message) => {
          const text = message.text();
          if (/^self-test (passed|failed)\n/.test(text)) resolve(text.slice(text.indexOf('\n') + 1));
        });
      });
      await page.goto(`${origin}/`);
      const report = JSON.parse(await reported) as { ok: boolean; checks: Check[] };
      await page.close();
      mkdirSync(fileURLToPath(new URL('../build/e2e/', import.meta.url)), { recursive: true });
      writeFileSync(REPORT_FILE, JSON.stringify(report, null, 2));

      expect(report.checks.filter((check) => !check.ok)).toEqual([]);
      const detail = (name: string) => report.checks.find((check) => check.name === name)?.detail;
      expect(detail(MP4_CHECK)).toMatch(/^400x300 H\.264, 30 frames, 1\.00 s, \d+ KiB$/);
      expect(detail(GIF_CHECK)).toMatch(
        /^1080x1920, 45 frames of 7\/100 s, \d+ KiB; interface frames: \d+, longest gap \d+ ms$/,
      );
      expect(report.checks).toHaveLength(9);
      expect(report.ok).toBe(true);
    },
    RUN_LIMIT_MS,
  );
});
