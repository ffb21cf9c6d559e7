// Input latency of the web build in Chromium: from a pointer event to the end of the engine
// worker's first frame that draws it, over a 200-point mouse stroke. The page stamps each pointer
// event and the samples message it posts; the worker stamps when each samples message arrives and
// when each frame drawn to the canvas ends. Messages are matched by their first sample, so one
// message more or less on either side cannot shift the pairs. Both sides use absolute times (time
// origin + now), so the two clocks compare. Writes the figures to build/bench/input-latency.json
// and prints them; the target is a median of at most two frames.
import { mkdirSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page, Worker as PageWorker } from 'playwright-core';
import { expect, it } from 'vitest';
import { startWebBuild } from './webBuild';

const POINTS = 200;
const FRAME_MS = 1000 / 60;
const TARGET_MEDIAN_FRAMES = 2;
const REPORT = fileURLToPath(new URL('../build/bench/input-latency.json', import.meta.url));

interface PageStamp {
  key: string;
  pointerAt: number;
  postedAt: number;
}

interface Arrival {
  key: string;
  at: number;
}

interface WorkerStamps {
  arrivals: Arrival[];
  frameEnds: number[];
}

// The two functions below run in the browser, so each carries its own copy of the message key:
// the message's length and its first sample's phase and position, exact floats on both sides.

/** Page side: each samples message a pointer move posts to the worker, with the event's time. */
function stampPointerSamples(): void {
  const stamps: PageStamp[] = [];
  (globalThis as { latencyStamps?: PageStamp[] }).latencyStamps = stamps;
  const post = Worker.prototype.postMessage;
  Worker.prototype.postMessage = function (this: globalThis.Worker, message: unknown, ...rest: unknown[]) {
    const event = (globalThis as { event?: Event }).event;
    const samples = (message as { t?: unknown; data?: unknown } | null)?.t === 'touches' ? (message as { data: Float32Array }).data : null;
    if (samples && (event?.type === 'pointermove' || event?.type === 'pointerrawupdate')) {
      stamps.push({
        key: `${samples.length}:${samples[0]}:${samples[1]}:${samples[2]}`,
        pointerAt: performance.timeOrigin + event.timeStamp,
        postedAt: performance.timeOrigin + performance.now(),
      });
    }
    return (post as (...args: unknown[]) => void).call(this, message, ...rest);
  } as typeof post;
}

/**
 * Worker side: when each samples message arrives, and when each frame that draws to the canvas
 * ends. A frame is one task of the worker; a microtask queued at its first draw to the canvas
 * (framebuffer null) runs once that task's work is done. Draws into offscreen targets (read-backs,
 * bakes) are not frames.
 */
function stampWorkerFrames(): void {
  const scope = globalThis as unknown as {
    latency?: WorkerStamps;
    addEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
  };
  const latency: WorkerStamps = { arrivals: [], frameEnds: [] };
  scope.latency = latency;
  const now = () => performance.timeOrigin + performance.now();
  scope.addEventListener('message', (event) => {
    const message = event.data as { t?: unknown; data?: unknown } | null;
    if (message?.t !== 'touches') return;
    const samples = message.data as Float32Array;
    latency.arrivals.push({ key: `${samples.length}:${samples[0]}:${samples[1]}:${samples[2]}`, at: now() });
  });
  const context = WebGL2RenderingContext.prototype as unknown as Record<string, (...args: unknown[]) => unknown>;
  const FRAMEBUFFER = 0x8d40;
  const DRAW_FRAMEBUFFER = 0x8ca9;
  let onCanvas = false;
  let frameOpen = false;
  const bind = context.bindFramebuffer!;
  context.bindFramebuffer = function (this: unknown, target: unknown, framebuffer: unknown) {
    if (target === FRAMEBUFFER || target === DRAW_FRAMEBUFFER) onCanvas = framebuffer == null;
    return bind.call(this, target, framebuffer);
  };
  for (const name of ['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced']) {
    const draw = context[name]!;
    context[name] = function (this: unknown, ...args: unknown[]) {
      if (onCanvas && !frameOpen) {
        frameOpen = true;
        queueMicrotask(() => {
          latency.frameEnds.push(now());
          frameOpen = false;
        });
      }
      return draw.apply(this, args);
    };
  }
}

function percentile(sorted: readonly number[], fraction: number): number {
  const index = Math.min(sorted.length - 1, Math.max(0, Math.ceil(fraction * sorted.length) - 1));
  return sorted[index]!;
}

/** Each page stamp with its message's arrival, matched in order by key. */
function pairArrivals(stamps: readonly PageStamp[], arrivals: readonly Arrival[]): { stamp: PageStamp; arrival: number }[] {
  const pairs: { stamp: PageStamp; arrival: number }[] = [];
  let next = 0;
  for (const stamp of stamps) {
    const found = arrivals.findIndex((arrival, index) => index >= next && arrival.key === stamp.key);
    if (found < 0) continue;
    pairs.push({ stamp, arrival: arrivals[found]!.at });
    next = found + 1;
  }
  return pairs;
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
    const workerStamps = await worker.evaluate(() => (globalThis as { latency?: WorkerStamps }).latency ?? { arrivals: [], frameEnds: [] });
    const pairs = pairArrivals(pageStamps, workerStamps.arrivals);
    const latencies: number[] = [];
    for (const { stamp, arrival } of pairs) {
      // The message is handled as it arrives, so the first frame that ends after it draws it.
      const frameEnd = workerStamps.frameEnds.find((end) => end > arrival);
      if (frameEnd !== undefined) latencies.push(frameEnd - stamp.pointerAt);
    }
    latencies.sort((a, b) => a - b);
    expect(latencies.length).toBeGreaterThan(POINTS / 2);
    const median = percentile(latencies, 0.5);
    const p95 = percentile(latencies, 0.95);
    const medianOf = (values: number[]) => Number(percentile(values.sort((a, b) => a - b), 0.5).toFixed(2));
    const report = {
      points: latencies.length,
      median_ms: Number(median.toFixed(2)),
      p95_ms: Number(p95.toFixed(2)),
      median_frames: Number((median / FRAME_MS).toFixed(2)),
      p95_frames: Number((p95 / FRAME_MS).toFixed(2)),
      median_to_post_ms: medianOf(pairs.map(({ stamp }) => stamp.postedAt - stamp.pointerAt)),
      median_to_worker_ms: medianOf(pairs.map(({ stamp, arrival }) => arrival - stamp.pointerAt)),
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
