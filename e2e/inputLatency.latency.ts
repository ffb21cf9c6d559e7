// Input latency of the web build in Chromium: from a pointer event to the engine worker's frame that
// draws it, over a 200-point mouse stroke. The page stamps each pointer event and the samples it
// posts to the worker; the worker stamps when the samples arrive and when it draws. Both sides use
// absolute times (time origin + now), so the two clocks compare. Writes the figures to
// build/bench/input-latency.json and prints them; the target is a median of at most two frames.
import { mkdirSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page, Worker as PageWorker } from 'playwright-core';
import { expect, it } from 'vitest';
import { startWebBuild } from './webBuild';

const POINTS = 200;
const FRAME_MS = 1000 / 60;
const TARGET_MEDIAN_FRAMES = 2;
// Draw calls further apart than this belong to different frames.
const FRAME_GAP_MS = 4;
const REPORT = fileURLToPath(new URL('../build/bench/input-latency.json', import.meta.url));

interface PageStamp {
  sequence: number;
  pointerAt: number;
  postedAt: number;
}

interface WorkerStamps {
  arrivals: number[];
  draws: number[];
}

/** Page side: each samples message to the worker, numbered, with the pointer event that sent it. */
function stampPointerSamples(): void {
  const stamps: { sequence: number; pointerAt: number; postedAt: number }[] = [];
  let sequence = 0;
  (globalThis as { latencyStamps?: typeof stamps }).latencyStamps = stamps;
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (this: globalThis.Worker, message: unknown, ...rest: unknown[]) {
    if (typeof message === 'object' && message !== null && (message as { t?: unknown }).t === 'touches') {
      const event = (globalThis as { event?: Event }).event;
      if (event?.type === 'pointermove') {
        const now = performance.timeOrigin + performance.now();
        stamps.push({ sequence, pointerAt: performance.timeOrigin + event.timeStamp, postedAt: now });
      }
      sequence += 1;
    }
    return (post as (...args: unknown[]) => void).call(this, message, ...rest);
  } as typeof post;
}

/** Worker side: when each samples message arrives, and when each draw call is made. */
function stampWorkerFrames(): void {
  const scope = globalThis as unknown as {
    latency?: { arrivals: number[]; draws: number[] };
    addEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
  };
  const latency = { arrivals: [] as number[], draws: [] as number[] };
  scope.latency = latency;
  const now = () => performance.timeOrigin + performance.now();
  scope.addEventListener('message', (event) => {
    if ((event.data as { t?: unknown } | null)?.t === 'touches') latency.arrivals.push(now());
  });
  const context = WebGL2RenderingContext.prototype as unknown as Record<string, (...args: unknown[]) => unknown>;
  for (const name of ['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced']) {
    const draw = context[name]!;
    context[name] = function (this: unknown, ...args: unknown[]) {
      latency.draws.push(now());
      return draw.apply(this, args);
    };
  }
}

function percentile(sorted: readonly number[], fraction: number): number {
  const index = Math.min(sorted.length - 1, Math.max(0, Math.ceil(fraction * sorted.length) - 1));
  return sorted[index]!;
}

/** The end of the frame drawn first after the given time: the last draw of that burst of draws. */
function frameAfter(draws: readonly number[], time: number): number | null {
  let index = draws.findIndex((draw) => draw > time);
  if (index < 0) return null;
  while (index + 1 < draws.length && draws[index + 1]! - draws[index]! < FRAME_GAP_MS) index += 1;
  return draws[index]!;
}

async function engineWorker(page: Page): Promise<PageWorker> {
  for (;;) {
    const worker = page.workers().find((candidate) => candidate.url().includes('/engine/'));
    if (worker) return worker;
    await page.waitForEvent('worker');
  }
}

it('measures pointer-to-frame latency over a 200-point stroke', async () => {
  const web = await startWebBuild();
  try {
    const page = await web.browser.newPage({ viewport: { width: 1280, height: 800 } });
    const logs: string[] = [];
    page.on('console', (message) => logs.push(message.text()));
    await page.addInitScript(stampPointerSamples);
    await page.goto(`${web.origin}/canva?w=1280&h=800&brush=monoline`);
    await expect.poll(() => logs.some((line) => line.startsWith('[ENGINE] renderer ready: ')), { timeout: 30_000 }).toBe(true);
    const worker = await engineWorker(page);
    await worker.evaluate(stampWorkerFrames);

    // A wavy stroke across the canvas, one move at a time, as a hand would send them.
    await page.mouse.move(330, 420);
    await page.mouse.down();
    for (let k = 1; k <= POINTS; k += 1) {
      await page.mouse.move(330 + 2.8 * k, 420 + 90 * Math.sin(k / 15));
      await page.waitForTimeout(8);
    }
    await page.mouse.up();
    await page.waitForTimeout(500);

    const pageStamps = await page.evaluate(() => (globalThis as { latencyStamps?: PageStamp[] }).latencyStamps ?? []);
    const workerStamps = await worker.evaluate(() => (globalThis as { latency?: WorkerStamps }).latency ?? { arrivals: [], draws: [] });
    // The worker counts the samples messages from the moment it was hooked: the page's later ones
    // line up with its arrivals from the end.
    const offset = pageStamps.length === 0 ? 0 : pageStamps.at(-1)!.sequence + 1 - workerStamps.arrivals.length;
    const latencies: number[] = [];
    for (const stamp of pageStamps) {
      const arrival = workerStamps.arrivals[stamp.sequence - offset];
      if (arrival === undefined) continue;
      const frame = frameAfter(workerStamps.draws, arrival);
      if (frame !== null) latencies.push(frame - stamp.pointerAt);
    }
    latencies.sort((a, b) => a - b);
    expect(latencies.length).toBeGreaterThan(POINTS / 2);
    const median = percentile(latencies, 0.5);
    const p95 = percentile(latencies, 0.95);
    const arrivalDelays = pageStamps
      .map((stamp) => (workerStamps.arrivals[stamp.sequence - offset] ?? NaN) - stamp.pointerAt)
      .filter(Number.isFinite)
      .sort((a, b) => a - b);
    const report = {
      points: latencies.length,
      median_ms: Number(median.toFixed(2)),
      p95_ms: Number(p95.toFixed(2)),
      median_frames: Number((median / FRAME_MS).toFixed(2)),
      p95_frames: Number((p95 / FRAME_MS).toFixed(2)),
      median_to_post_ms: Number(
        percentile(pageStamps.map((stamp) => stamp.postedAt - stamp.pointerAt).sort((a, b) => a - b), 0.5).toFixed(2),
      ),
      median_to_worker_ms: Number(percentile(arrivalDelays, 0.5).toFixed(2)),
      target_median_frames: TARGET_MEDIAN_FRAMES,
      within_target: median <= TARGET_MEDIAN_FRAMES * FRAME_MS,
      renderer: logs.find((line) => line.startsWith('[ENGINE] renderer ready: ')) ?? null,
    };
    mkdirSync(fileURLToPath(new URL('../build/bench/', import.meta.url)), { recursive: true });
    writeFileSync(REPORT, `${JSON.stringify(report, null, 2)}\n`);
    console.log(`input latency: ${JSON.stringify(report)}`);
    await page.close();
  } finally {
    await web.close();
  }
}, 120_000);
