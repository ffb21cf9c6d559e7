// The real engine module under node (no GPU): result codes, drains and the file table.
import { beforeAll, describe, expect, it } from 'vitest';
import {
  CODE_NO_ENGINE,
  CODE_REJECTED,
  CODE_SUCCESS,
  RENDERER_NONE,
  type EngineModule,
} from './engineModule';
import { beginStroke, loadEngineModuleForTest } from './testEngineModule';

let engineModule: EngineModule;

beforeAll(async () => {
  engineModule = await loadEngineModuleForTest();
});

describe('WebEngine', () => {
  it('answers every operation before init as documented', () => {
    const engine = new engineModule.WebEngine();
    expect(engine.command('{"type":"Undo"}')).toBe(CODE_NO_ENGINE);
    engine.touch(1, 5, 5, 0.5, 0, 0);
    engine.renderFrame(0.5);
    engine.releaseSurface();
    expect(engine.drainEvents()).toBe('[]');
    expect(engine.rendererState()).toBe(RENDERER_NONE);
    expect(engine.gpuWorkPending()).toBe(false);
    expect(engine.saveProjectFile('/p.scrivfile', '{}', 'id', false)).toBe(-1);
    expect(() => engine.attachCanvas({} as OffscreenCanvas, 4, 4, 4, 4, true)).toThrow(
      'engine not initialized',
    );
    engine.delete();
  });

  it('runs commands after init, rejects bad ones without an event', () => {
    const engine = new engineModule.WebEngine();
    engine.init(200, 100);
    expect(engine.command('{"type":"Undo"}')).toBe(CODE_SUCCESS);
    expect(engine.command('{"type":')).toBe(CODE_REJECTED);
    expect(engine.command('{"type":"NoSuchCommand"}')).toBe(CODE_REJECTED);
    expect(JSON.parse(engine.drainEvents())).toEqual([
      { type: 'UndoRedoChanged', can_undo: false, can_redo: false },
    ]);
    expect(engine.drainEvents()).toBe('[]');
    engine.delete();
  });

  it('commits a stroke from touches and ignores unknown phases', () => {
    const engine = new engineModule.WebEngine();
    engine.init(200, 200);
    expect(engine.command(beginStroke(10, 10))).toBe(CODE_SUCCESS);
    for (const phase of [0, 4, 255]) engine.touch(phase, 0, 0, 0, 0, 0);
    engine.touch(1, 40, 40, 0.5, 1.5, 0);
    expect(engine.drainEvents()).toBe('[]');
    engine.touch(2, 0, 0, 0, 0, 0);
    expect(engine.drainEvents()).toContain('"can_undo":true');
    engine.delete();
  });

  it('refuses a surface that cannot give a WebGL2 context', () => {
    const engine = new engineModule.WebEngine();
    engine.init(64, 64);
    expect(() => engine.attachCanvas({} as OffscreenCanvas, 64, 64, 64, 64, false)).toThrow(
      'surface: WebGL2 is unavailable on this canvas',
    );
    expect(engine.rendererState()).toBe(RENDERER_NONE);
    engine.delete();
  });

  it('keeps the file table across engines: put, list, total, take once', () => {
    const before = engineModule.fsTotalBytes();
    engineModule.fsPut('/binding-test/a.bin', new Uint8Array([1, 2, 3]));
    engineModule.fsPut('/binding-test/sub/b.bin', new Uint8Array(5));
    engineModule.fsPut('/binding-test-other/c.bin', new Uint8Array(1));
    expect(engineModule.fsList('/binding-test')).toEqual([
      '/binding-test/a.bin',
      '/binding-test/sub/b.bin',
    ]);
    expect(engineModule.fsTotalBytes()).toBe(before + 9);
    const source = new Uint8Array([9, 9]);
    engineModule.fsPut('/binding-test/copy.bin', source);
    source[0] = 0;
    expect(Array.from(engineModule.fsTake('/binding-test/copy.bin') ?? [])).toEqual([9, 9]);
    expect(Array.from(engineModule.fsTake('/binding-test/a.bin') ?? [])).toEqual([1, 2, 3]);
    expect(engineModule.fsTake('/binding-test/a.bin')).toBeUndefined();
    expect(engineModule.fsTake('/never-put')).toBeUndefined();
    engineModule.fsTake('/binding-test/sub/b.bin');
    engineModule.fsTake('/binding-test-other/c.bin');
    expect(engineModule.fsTotalBytes()).toBe(before);
  });

  // Bytes as they arrive from a message: a bare buffer, or a view on part of a larger one.
  const backing = Uint8Array.from({ length: 24 }, (_, i) => i * 7 + 1).buffer;
  it.each<[string, ArrayBuffer | ArrayBufferView]>([
    ['an ArrayBuffer', backing],
    ['a Uint8Array on part of a buffer', new Uint8Array(backing, 3, 9)],
    ['a Float32Array (four bytes an element)', new Float32Array(backing, 8, 3)],
    ['a Uint16Array', new Uint16Array(backing, 2, 5)],
    ['a DataView', new DataView(backing, 5, 11)],
    ['an empty view', new Uint8Array(backing, 24, 0)],
  ])('fsPut stores exactly the bytes of %s', (_, bytes) => {
    const expected = ArrayBuffer.isView(bytes)
      ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength)
      : new Uint8Array(bytes);
    expect(engineModule.fsPut('/binding-test/bytes.bin', bytes)).toBe(true);
    expect(Array.from(engineModule.fsTake('/binding-test/bytes.bin') ?? [0xdead])).toEqual(
      Array.from(expected),
    );
  });

  it('fsPut refuses what holds no bytes with an error line and stores nothing', async () => {
    const errors: string[] = [];
    const isolated = await loadEngineModuleForTest(undefined, (text) => errors.push(text));
    const refused: [string, unknown][] = [
      ['text', 'abc'],
      ['an array of numbers', [1, 2, 3]],
      ['an object with a length', { length: 3 }],
      ['nothing', undefined],
    ];
    // Only runtimes that tell a transferred buffer from an empty one (`detached`) can refuse it.
    if ('detached' in ArrayBuffer.prototype) {
      const detached = new ArrayBuffer(4);
      structuredClone(detached, { transfer: [detached] });
      refused.push(['a buffer transferred away', detached]);
    }
    for (const [what, value] of refused) {
      expect(isolated.fsPut('/refused.bin', value as ArrayBuffer), what).toBe(false);
    }
    expect(isolated.fsTotalBytes()).toBe(0);
    expect(errors).toHaveLength(refused.length);
    expect(errors[0]).toBe(
      '[FS][ERR] fsPut /refused.bin refused: the bytes are neither an ArrayBuffer nor a typed-array view',
    );
    if (refused.length > 4) {
      expect(errors.at(-1)).toBe('[FS][ERR] fsPut /refused.bin refused: the bytes were transferred away');
    }
  });
});
