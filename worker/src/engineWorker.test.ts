// The worker's message handling against the real engine module (no GPU), with the platform's
// frame callbacks run by hand.
import { describe, expect, it } from 'vitest';
import type { EngineModule, WebEngine } from './engineModule';
import { createEngineWorker, type Mp4Result, type WorkerPlatform } from './engineWorker';
import { encodeMp4 } from './mp4';
import type { WorkerReply, WorkerRequest } from './protocol';
import { beginStroke, ENGINE_MODULE_URL, loadEngineModuleForTest } from './testEngineModule';

interface Harness {
  send(...messages: WorkerRequest[]): Promise<void>;
  replies: WorkerReply[];
  events(): unknown[][];
  runFrames(count: number): void;
  pendingFrames(): number;
  module(): EngineModule;
  webGpuProbes: number;
}

function harness(options: {
  loadModule?: (url: string) => Promise<EngineModule>;
  animationFrame?: boolean;
} = {}): Harness {
  const replies: WorkerReply[] = [];
  const frames: (() => void)[] = [];
  let loaded: EngineModule | undefined;
  const state = { webGpuProbes: 0 };
  const platform: WorkerPlatform = {
    post: (message) => replies.push(message),
    loadModule: async (url) => {
      loaded = await (options.loadModule ?? loadEngineModuleForTest)(url);
      return loaded;
    },
    setTimeout: (callback) => frames.push(callback),
    now: () => 0,
    webGpuAdapterAvailable: async () => {
      state.webGpuProbes += 1;
      return true;
    },
    encodeMp4: (module, dir, fps): Promise<Mp4Result> => encodeMp4(module, dir, fps),
    log: () => undefined,
  };
  if (options.animationFrame !== false) platform.requestAnimationFrame = (callback) => frames.push(callback);
  const worker = createEngineWorker(platform);
  return {
    async send(...messages) {
      for (const message of messages) worker.receive(message);
      await worker.idle();
    },
    replies,
    events: () =>
      replies.flatMap((reply) => (reply.t === 'events' ? [JSON.parse(reply.json) as unknown[]] : [])),
    runFrames(count) {
      for (let i = 0; i < count; i += 1) frames.shift()?.();
    },
    pendingFrames: () => frames.length,
    module: () => {
      if (!loaded) throw new Error('not booted');
      return loaded;
    },
    get webGpuProbes() {
      return state.webGpuProbes;
    },
  };
}

const boot: WorkerRequest = { t: 'boot', moduleUrl: ENGINE_MODULE_URL };
const init: WorkerRequest = { t: 'init', canvasWidth: 200, canvasHeight: 200 };
const undo: WorkerRequest = { t: 'cmd', json: '{"type":"Undo"}' };
const touches = (...values: number[]): WorkerRequest => ({
  t: 'touches',
  data: new Float32Array(values),
});

describe('engine worker', () => {
  it('applies messages sent before boot finished after it, in order', async () => {
    const h = harness();
    await h.send(boot, init, undo, { t: 'cmd', json: '{"type":"Redo"}' });
    expect(h.replies.map((reply) => reply.t)).toEqual(['booted', 'events', 'events']);
    expect(h.events()).toEqual([
      [{ type: 'UndoRedoChanged', can_undo: false, can_redo: false }],
      [{ type: 'UndoRedoChanged', can_undo: false, can_redo: false }],
    ]);
  });

  it('drops messages without an engine module', async () => {
    const h = harness();
    await h.send(init, undo, boot);
    expect(h.replies).toEqual([{ t: 'booted' }]);
  });

  it('applies complete groups of six touch values and ignores a trailing partial one', async () => {
    const h = harness();
    await h.send(boot, init, { t: 'cmd', json: beginStroke(10, 10) });
    // Thirteen values: two moves, then a lone 2 that would end the stroke if it were read.
    await h.send(touches(1, 20, 20, 0.5, 1.5, 0, 1, 30, 30, 0.5, 1.5, 0, 2));
    expect(h.events()).toEqual([]);
    await h.send(touches(2, 0, 0, 0, 0, 0));
    expect(h.events()).toEqual([[{ type: 'UndoRedoChanged', can_undo: true, can_redo: false }]]);
  });

  it('drains once per frame while the loop runs and per message when it stops', async () => {
    const h = harness();
    await h.send(boot, init, { t: 'loop', running: true }, undo);
    expect(h.events()).toEqual([]);
    expect(h.pendingFrames()).toBe(1);
    h.runFrames(1);
    expect(h.events()).toHaveLength(1);
    expect(h.pendingFrames()).toBe(1);
    await h.send({ t: 'loop', running: false });
    h.runFrames(1);
    expect(h.pendingFrames()).toBe(0);
    await h.send(undo);
    expect(h.events()).toHaveLength(2);
  });

  it('falls back to a 60 Hz timer without an animation-frame callback', async () => {
    const h = harness({ animationFrame: false });
    await h.send(boot, init, { t: 'loop', running: true }, { t: 'loop', running: true });
    expect(h.pendingFrames()).toBe(1);
    h.runFrames(1);
    expect(h.pendingFrames()).toBe(1);
  });

  it('reports a refused surface as RendererFailed without going fatal', async () => {
    const h = harness();
    const attach: WorkerRequest = {
      t: 'attach',
      canvas: {} as OffscreenCanvas,
      gpuWidth: 64,
      gpuHeight: 64,
      viewWidth: 64,
      viewHeight: 64,
      forceWebgl: true,
    };
    await h.send(boot, attach, init, attach);
    expect(h.webGpuProbes).toBe(0);
    expect(h.events()).toEqual([
      [{ type: 'RendererFailed', message: 'no WebGPU adapter nor WebGL2 context: engine not initialized' }],
      [
        {
          type: 'RendererFailed',
          message: 'no WebGPU adapter nor WebGL2 context: surface: WebGL2 is unavailable on this canvas',
        },
      ],
    ]);
    await h.send({ ...attach, forceWebgl: false }, undo);
    expect(h.webGpuProbes).toBe(1);
    expect(h.replies.some((reply) => reply.t === 'fatal')).toBe(false);
    expect(h.events().at(-1)).toEqual([{ type: 'UndoRedoChanged', can_undo: false, can_redo: false }]);
  });

  it('routes files in: putFile, and a loaded project leaves the table', async () => {
    const h = harness();
    await h.send(boot, init);
    const total = h.module().fsTotalBytes();
    await h.send({ t: 'putFile', path: '/docs/p.scrivfile', bytes: new Uint8Array(10) });
    expect(h.module().fsTotalBytes()).toBe(total + 10);
    await h.send({ t: 'cmd', json: '{"type":"LoadProjectFromFile","path":"/docs/p.scrivfile"}' });
    expect(h.module().fsTotalBytes()).toBe(total);
  });

  it('stores a putFile payload that is a bare ArrayBuffer, and survives one that is not bytes', async () => {
    const h = harness();
    await h.send(boot, init);
    const buffer = new Uint8Array([5, 6, 7]).buffer;
    await h.send({ t: 'putFile', path: '/docs/a.bin', bytes: buffer });
    expect(Array.from(h.module().fsTake('/docs/a.bin') ?? [])).toEqual([5, 6, 7]);
    await h.send({ t: 'putFile', path: '/docs/b.bin', bytes: 'not bytes' as unknown as ArrayBuffer });
    expect(h.module().fsTake('/docs/b.bin')).toBeUndefined();
    await h.send(undo);
    expect(h.replies.some((reply) => reply.t === 'fatal')).toBe(false);
    expect(h.events().at(-1)).toEqual([{ type: 'UndoRedoChanged', can_undo: false, can_redo: false }]);
  });

  it('answers a save with its number and the engine code', async () => {
    const h = harness();
    await h.send(boot, init, {
      t: 'save',
      id: 7,
      path: '/docs/p.scrivfile',
      metaJson: '{}',
      projectId: 'p',
      allowEmpty: true,
    });
    const saved = h.replies.find((reply) => reply.t === 'saved');
    expect(saved).toMatchObject({ t: 'saved', id: 7, code: 1 });
    // The written file leaves the table with the reply.
    expect(saved && 'file' in saved && saved.file?.path).toBe('/docs/p.scrivfile');
    await h.send({ t: 'save', id: 8, path: '/docs/q.scrivfile', metaJson: '{}', projectId: 'p', allowEmpty: false });
    const skipped = h.replies.find((reply) => reply.t === 'saved' && reply.id === 8);
    expect(skipped).toMatchObject({ code: 0 });
    expect(skipped && 'file' in skipped).toBe(false);
  });

  it('goes fatal once when boot fails and then ignores everything', async () => {
    const h = harness({ loadModule: () => Promise.reject(new Error('no module here')) });
    await h.send(boot, init, undo, boot);
    expect(h.replies).toEqual([{ t: 'fatal', message: 'no module here' }]);
  });

  it('answers encodeMp4 on a folder without frames with its error', async () => {
    const h = harness();
    await h.send(boot, { t: 'encodeMp4', id: 3, dir: '/caches/export', fps: 30 });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(h.replies.at(-1)).toEqual({ t: 'mp4', id: 3, error: 'no frames in /caches/export' });
  });
});

/** An engine whose drains and faults are scripted, over the real module's file table. */
function scriptedModule(real: EngineModule, script: { drains: string[]; commandFault?: string }) {
  class ScriptedEngine implements Partial<WebEngine> {
    init() {}
    command() {
      if (script.commandFault) throw new Error(script.commandFault);
      return 0;
    }
    drainEvents() {
      return script.drains.shift() ?? '[]';
    }
    gpuWorkPending() {
      return false;
    }
  }
  return { ...real, WebEngine: ScriptedEngine as unknown as EngineModule['WebEngine'] };
}

describe('engine worker file routing out and faults', () => {
  it('sends the files that drained events announce, taken out of the table', async () => {
    const real = await loadEngineModuleForTest();
    real.fsPut('/docs/saved.scrivfile', new Uint8Array([1, 2]));
    real.fsPut('/docs/unsaved.scrivfile', new Uint8Array([3]));
    real.fsPut('/caches/a.gif', new Uint8Array([4, 5, 6]));
    real.fsPut('/caches/sticker.png', new Uint8Array([7]));
    const batch = JSON.stringify([
      { type: 'ProjectFileSaved', path: '/docs/saved.scrivfile', written: true },
      { type: 'ProjectFileSaved', path: '/docs/unsaved.scrivfile', written: false },
      { type: 'GifExported', path: '/caches/a.gif' },
      { type: 'GifExported', path: '/caches/missing.gif' },
      { type: 'StickerExported', path: '/caches/sticker.png', size_bytes: 1, fps: 12, duration_secs: 1, fit_steps: 1, fits: true },
    ]);
    const h = harness({ loadModule: async () => scriptedModule(real, { drains: [batch] }) });
    await h.send(boot, undo);
    const events = h.replies.find((reply) => reply.t === 'events');
    expect(events).toEqual({
      t: 'events',
      json: batch,
      files: [
        { path: '/docs/saved.scrivfile', bytes: new Uint8Array([1, 2]) },
        { path: '/caches/a.gif', bytes: new Uint8Array([4, 5, 6]) },
        { path: '/caches/sticker.png', bytes: new Uint8Array([7]) },
      ],
    });
    expect(real.fsTake('/docs/saved.scrivfile')).toBeUndefined();
    expect(real.fsTake('/docs/unsaved.scrivfile')).toEqual(new Uint8Array([3]));
  });

  it('turns an engine fault into one fatal reply and then stays silent', async () => {
    const real = await loadEngineModuleForTest();
    const h = harness({
      loadModule: async () =>
        scriptedModule(real, { drains: [], commandFault: 'internal fault in command: boom' }),
    });
    await h.send(boot, undo, undo, { t: 'loop', running: true });
    expect(h.replies).toEqual([
      { t: 'booted' },
      { t: 'fatal', message: 'internal fault in command: boom' },
    ]);
    expect(h.pendingFrames()).toBe(0);
  });
});
