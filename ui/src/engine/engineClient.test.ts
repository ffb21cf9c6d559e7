import { describe, expect, it } from 'vitest';
import type { WorkerReply, WorkerRequest } from '../../../worker/src/protocol';
import {
  EngineClient,
  markWriteFailed,
  type EngineEvent,
  type EngineWorkerHandle,
} from './engineClient';

class FakeWorker implements EngineWorkerHandle {
  posted: WorkerRequest[] = [];
  transfers: Transferable[][] = [];
  terminated = false;
  onmessage: ((event: MessageEvent<WorkerReply>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  postMessage(message: WorkerRequest, transfer: Transferable[]) {
    this.posted.push(message);
    this.transfers.push(transfer);
  }
  terminate() {
    this.terminated = true;
  }
  reply(message: WorkerReply) {
    this.onmessage?.({ data: message } as MessageEvent<WorkerReply>);
  }
  types() {
    return this.posted.map((m) => (m.t === 'cmd' ? `cmd ${m.json}` : m.t));
  }
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function setup() {
  const workers: FakeWorker[] = [];
  const logs: string[] = [];
  const written: { path: string; bytes: Uint8Array }[] = [];
  const files = {
    read: (path: string): Promise<Uint8Array> => Promise.reject(new Error(`missing ${path}`)),
    write: (path: string, bytes: Uint8Array): Promise<void> => {
      written.push({ path, bytes });
      return Promise.resolve();
    },
  };
  const client = new EngineClient({
    createWorker: () => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker;
    },
    moduleUrl: () => 'http://127.0.0.1/engine/scrivel-engine.js',
    files: () => ({ readBytes: (path) => files.read(path), writeBytes: (path, bytes) => files.write(path, bytes) }),
    forceWebgl: () => false,
    log: (text) => logs.push(text),
  });
  const batches: EngineEvent[][] = [];
  client.setListener((events) => batches.push(events));
  const start = (initial: string[] = ['{"type":"SetCamera"}'], begin = true) => {
    if (begin) client.beginView();
    client.startView(100, 80, {} as OffscreenCanvas, { width: 200, height: 160 }, { width: 100, height: 80 }, initial);
  };
  return { client, workers, logs, written, files, batches, start, worker: () => workers.at(-1)! };
}

describe('EngineClient outgoing order', () => {
  it('boots, starts the view, then sends initial and queued commands in order', async () => {
    const s = setup();
    s.client.beginView();
    s.client.sendCommand('{"type":"A"}');
    s.client.sendTouches(new Float32Array(6));
    s.start(undefined, false);
    s.client.sendCommand('{"type":"B"}');
    await settle();
    expect(s.worker().types()).toEqual([
      'boot',
      'init',
      'attach',
      'loop',
      'cmd {"type":"SetCamera"}',
      'cmd {"type":"A"}',
      'cmd {"type":"B"}',
    ]);
    expect(s.worker().posted[0]).toEqual({ t: 'boot', moduleUrl: 'http://127.0.0.1/engine/scrivel-engine.js' });
  });

  it('drops queued commands at endView and stops the loop and releases the surface', async () => {
    const s = setup();
    s.start([]);
    s.client.endView();
    s.client.sendCommand('{"type":"Lost"}');
    s.client.endView();
    await settle();
    expect(s.worker().types()).toEqual(['boot', 'init', 'attach', 'loop', 'loop', 'release', 'loop', 'release']);
  });

  it('reads the project file before LoadProjectFromFile, holding later messages behind it', async () => {
    const s = setup();
    const read = deferred<Uint8Array>();
    s.files.read = () => read.promise;
    s.start([]);
    const load = '{"type":"LoadProjectFromFile","path":"/docs/p.scrivfile"}';
    s.client.sendCommand(load);
    s.client.sendTouches(new Float32Array([1, 2, 3, 4, 5, 6]));
    await settle();
    expect(s.worker().types()).toEqual(['boot', 'init', 'attach', 'loop']);
    read.resolve(new Uint8Array([7, 8]));
    await settle();
    expect(s.worker().types()).toEqual(['boot', 'init', 'attach', 'loop', 'putFile', `cmd ${load}`, 'touches']);
    const putIndex = 4;
    expect(s.worker().posted[putIndex]).toEqual({ t: 'putFile', path: '/docs/p.scrivfile', bytes: new Uint8Array([7, 8]) });
    expect(s.worker().transfers[putIndex]).toHaveLength(1);
  });

  it('logs an unreadable project file and still sends the command', async () => {
    const s = setup();
    s.start([]);
    s.client.sendCommand('{"type":"LoadProjectFromFile","path":"/docs/gone.scrivfile"}');
    await settle();
    expect(s.logs).toContain('[engine] cannot read /docs/gone.scrivfile');
    expect(s.worker().types().at(-1)).toBe('cmd {"type":"LoadProjectFromFile","path":"/docs/gone.scrivfile"}');
  });
});

describe('EngineClient incoming batches', () => {
  it('rewrites events whose file could not be written', () => {
    const events: EngineEvent[] = [
      { type: 'ProjectFileSaved', path: '/a', written: true },
      { type: 'GifExported', path: '/a' },
      { type: 'StickerExported', path: '/a', fits: true },
      { type: 'ProjectFileSaved', path: '/b', written: true },
    ];
    expect(markWriteFailed(events, '/a', 'disk full')).toEqual([
      { type: 'ProjectFileSaved', path: '/a', written: false, error: 'disk full' },
      { type: 'GifExportFailed', message: 'write /a: disk full' },
      { type: 'GifExportFailed', message: 'write /a: disk full' },
      { type: 'ProjectFileSaved', path: '/b', written: true },
    ]);
  });

  it('writes announced files before delivering, keeps batch order, marks failed writes', async () => {
    const s = setup();
    const slow = deferred<void>();
    s.files.write = (path) => (path === '/docs/p.scrivfile' ? slow.promise : Promise.reject(new Error('denied')));
    s.start([]);
    s.worker().reply({
      t: 'events',
      json: JSON.stringify([{ type: 'ProjectFileSaved', path: '/docs/p.scrivfile', written: true }]),
      files: [{ path: '/docs/p.scrivfile', bytes: new Uint8Array(3) }],
    });
    s.worker().reply({
      t: 'events',
      json: JSON.stringify([{ type: 'GifExported', path: '/caches/a.gif' }]),
      files: [{ path: '/caches/a.gif', bytes: new Uint8Array(3) }],
    });
    s.client.emitLocal([{ type: 'HistoryGesture', action: 'undo' }]);
    s.worker().reply({ t: 'events', json: 'not json', files: [] });
    await settle();
    expect(s.batches).toEqual([]);
    slow.reject(new Error('disk full'));
    await settle();
    expect(s.batches).toEqual([
      [{ type: 'ProjectFileSaved', path: '/docs/p.scrivfile', written: false, error: 'disk full' }],
      [{ type: 'GifExportFailed', message: 'write /caches/a.gif: denied' }],
      [{ type: 'HistoryGesture', action: 'undo' }],
    ]);
    expect(s.logs).toContain('[engine] event batch dropped');
  });

  it('hands every batch to its observers, also after the view stopped listening, until they stop', async () => {
    const s = setup();
    const observed: EngineEvent[][] = [];
    const stop = s.client.observe((events) => observed.push(events));
    s.start([]);
    s.client.setListener(null);
    s.client.endView();
    s.worker().reply({ t: 'events', json: JSON.stringify([{ type: 'ProjectThumbnail', base64: 'QQ' }]), files: [] });
    await settle();
    stop();
    s.worker().reply({ t: 'events', json: JSON.stringify([{ type: 'SceneReady' }]), files: [] });
    await settle();
    expect(observed).toEqual([[{ type: 'ProjectThumbnail', base64: 'QQ' }]]);
    expect(s.batches).toEqual([]);
  });
});

describe('EngineClient numbered requests and crashes', () => {
  it('answers saves by number, writing the returned file', async () => {
    const s = setup();
    expect(await s.client.saveProjectFile('/docs/p', '{}', 'p', false)).toBe(-1);
    s.start([]);
    const first = s.client.saveProjectFile('/docs/p', '{}', 'p', false);
    const second = s.client.saveProjectFile('/docs/q', '{}', 'q', true);
    await settle();
    const ids = s.worker().posted.flatMap((m) => (m.t === 'save' ? [m.id] : []));
    expect(ids).toEqual([1, 2]);
    s.worker().reply({ t: 'saved', id: 2, code: 0 });
    s.worker().reply({ t: 'saved', id: 1, code: 1, file: { path: '/docs/p', bytes: new Uint8Array([1]) } });
    expect(await second).toBe(0);
    expect(await first).toBe(1);
    expect(s.written).toEqual([{ path: '/docs/p', bytes: new Uint8Array([1]) }]);
    s.files.write = () => Promise.reject(new Error('no space'));
    const failing = s.client.saveProjectFile('/docs/p', '{}', 'p', false);
    await settle();
    s.worker().reply({ t: 'saved', id: 3, code: 1, file: { path: '/docs/p', bytes: new Uint8Array([1]) } });
    expect(await failing).toBe(-3);
    expect(s.logs).toContain('[engine] save /docs/p failed');
  });

  it('writes one path one write at a time, in the order asked', async () => {
    const s = setup();
    const first = deferred<void>();
    const started: string[] = [];
    s.files.write = (path, bytes) => {
      started.push(`${path}:${bytes[0]}`);
      return bytes[0] === 1 ? first.promise : Promise.resolve();
    };
    s.start([]);
    s.worker().reply({
      t: 'events',
      json: JSON.stringify([{ type: 'ProjectFileSaved', path: '/docs/p', written: true }]),
      files: [{ path: '/docs/p', bytes: new Uint8Array([1]) }],
    });
    const save = s.client.saveProjectFile('/docs/p', '{}', 'p', false);
    await settle();
    s.worker().reply({ t: 'saved', id: 1, code: 1, file: { path: '/docs/p', bytes: new Uint8Array([2]) } });
    await settle();
    expect(started).toEqual(['/docs/p:1']);
    first.resolve();
    expect(await save).toBe(1);
    expect(started).toEqual(['/docs/p:1', '/docs/p:2']);
  });

  it('writes an encoded video beside the frame folder', async () => {
    const s = setup();
    await expect(s.client.encodeMp4('/caches/export/frames', 30)).rejects.toThrow('engine not running');
    s.start([]);
    const done = s.client.encodeMp4('/caches/export/frames/', 30);
    const failed = s.client.encodeMp4('/caches/other', 30);
    await settle();
    s.worker().reply({ t: 'mp4', id: 1, bytes: new Uint8Array([0, 0, 0, 24]) });
    s.worker().reply({ t: 'mp4', id: 2, error: 'no frames in /caches/other' });
    expect(await done).toBe('/caches/export/canvas_export.mp4');
    expect(s.written.at(-1)?.path).toBe('/caches/export/canvas_export.mp4');
    await expect(failed).rejects.toThrow('no frames in /caches/other');
  });

  it('turns a crash into RendererFailed, answers pending requests and restarts on the next view', async () => {
    const s = setup();
    s.start([]);
    const save = s.client.saveProjectFile('/docs/p', '{}', 'p', false);
    const video = s.client.encodeMp4('/caches/f', 24);
    await settle();
    s.worker().reply({ t: 'booted' });
    s.worker().reply({ t: 'fatal', message: 'RuntimeError: unreachable' });
    expect(await save).toBe(-4);
    await expect(video).rejects.toThrow('engine crashed: RuntimeError: unreachable');
    await settle();
    expect(s.batches).toEqual([[{ type: 'RendererFailed', message: 'engine crashed: RuntimeError: unreachable' }]]);
    expect(s.logs).toContain('[engine] fatal: RuntimeError: unreachable (booted: true)');
    expect(s.workers[0]!.terminated).toBe(true);
    s.client.sendCommand('{"type":"Queued"}');
    s.start([]);
    await settle();
    expect(s.workers).toHaveLength(2);
    expect(s.worker().types()).toEqual(['boot', 'init', 'attach', 'loop']);
    s.worker().onerror?.({ message: '' } as ErrorEvent);
    await settle();
    expect(s.batches.at(-1)).toEqual([{ type: 'RendererFailed', message: 'engine crashed: engine worker error' }]);
  });

  it('transfers touches while the view is ready and drops them otherwise', async () => {
    const s = setup();
    s.start([]);
    const samples = new Float32Array([1, 5, 5, 0.5, 1, 0]);
    s.client.sendTouches(samples);
    s.client.endView();
    s.client.sendTouches(new Float32Array(6));
    await settle();
    expect(s.worker().types()).toEqual(['boot', 'init', 'attach', 'loop', 'touches', 'loop', 'release']);
    expect(s.worker().transfers[4]).toEqual([samples.buffer]);
  });
});
