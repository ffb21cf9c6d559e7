import { describe, expect, it } from 'vitest';
import { createBrowserHost } from './browserHost';

function freshHost() {
  return createBrowserHost({ download: false, totalMemoryBytes: null });
}

const bytes = (...values: number[]) => new Uint8Array(values);

describe('in-memory host files', () => {
  it('starts with both roots as folders', () => {
    const host = freshHost();
    expect(host.kind).toBe('browser');
    expect(host.paths).toEqual({ document: '/scrivel/Documents', cache: '/scrivel/Caches' });
    expect(host.fs.info('/scrivel/Documents')).toEqual({ exists: true, isDirectory: true });
    expect(host.fs.info('/scrivel/Caches/')).toEqual({ exists: true, isDirectory: true });
    expect(host.fs.list('/')).toEqual(['scrivel']);
    expect(host.fs.list('/scrivel')).toEqual(['Caches', 'Documents']);
  });

  it('creates parent folders on write, lists only direct children, reports files and folders', () => {
    const host = freshHost();
    host.fs.writeBytes('/scrivel/Documents/a/b.bin', bytes(1, 2));
    expect(host.fs.list('/scrivel/Documents')).toEqual(['a']);
    expect(host.fs.info('/scrivel/Documents/a')).toEqual({ exists: true, isDirectory: true });
    expect(host.fs.info('/scrivel/Documents/a/b.bin')).toEqual({ exists: true, isDirectory: false });
    expect(host.fs.info('/scrivel/Documents/missing')).toEqual({ exists: false, isDirectory: false });
    expect(host.files.get('/scrivel/Documents/a/b.bin')).toEqual(bytes(1, 2));
  });

  it('lists files and folders of one parent sorted and without duplicates', () => {
    const host = freshHost();
    const root = '/scrivel/Documents';
    host.fs.writeBytes(`${root}/c.bin`, bytes(1));
    host.fs.mkdir(`${root}/b/deep/deeper`);
    host.fs.writeBytes(`${root}/b/x.bin`, bytes(1));
    host.fs.writeBytes(`${root}//a.bin`, bytes(1));
    expect(host.fs.list(root)).toEqual(['a.bin', 'b', 'c.bin']);
    expect(host.fs.list(`${root}/b`)).toEqual(['deep', 'x.bin']);
  });

  it('stores a copy on write and appends by concatenation', () => {
    const host = freshHost();
    const path = '/scrivel/Caches/log.bin';
    const source = bytes(1, 2);
    host.fs.writeBytes(path, source);
    source[0] = 99;
    expect(host.fs.readBytes(path)).toEqual(bytes(1, 2));
    host.fs.writeBytes(path, bytes(3), true);
    expect(host.fs.readBytes(path)).toEqual(bytes(1, 2, 3));
    host.fs.writeBytes(`${path}.new`, bytes(7), true);
    expect(host.fs.readBytes(`${path}.new`)).toEqual(bytes(7));
    host.fs.writeBytes(path, bytes(4));
    expect(host.fs.readBytes(path)).toEqual(bytes(4));
  });

  it('keeps a stored file intact when a read result is transferred away', async () => {
    const host = freshHost();
    const path = '/scrivel/Documents/projects/p.scrivfile';
    host.fs.writeBytes(path, bytes(1, 2, 3));
    for (const read of [host.fs.readBytes(path), await host.asyncFs.readBytes(path)]) {
      structuredClone(read, { transfer: [read.buffer] });
      expect(read.length).toBe(0);
    }
    expect(host.fs.readBytes(path)).toEqual(bytes(1, 2, 3));
  });

  it('refuses to read a missing file or to write over a folder', () => {
    const host = freshHost();
    expect(() => host.fs.readBytes('/scrivel/Documents/nope.bin')).toThrow(
      'no such file: /scrivel/Documents/nope.bin',
    );
    expect(() => host.fs.writeBytes('/scrivel/Documents', bytes(1))).toThrow(
      'is a directory: /scrivel/Documents',
    );
  });

  it('removes a folder with everything below it, and nothing beside it', () => {
    const host = freshHost();
    const root = '/scrivel/Documents';
    host.fs.writeBytes(`${root}/a/b/c.bin`, bytes(1));
    host.fs.writeBytes(`${root}/a/d.bin`, bytes(2));
    host.fs.writeBytes(`${root}/ab.bin`, bytes(3));
    host.fs.remove(`${root}/a`);
    expect(host.fs.info(`${root}/a`).exists).toBe(false);
    expect(host.fs.info(`${root}/a/b`).exists).toBe(false);
    expect(host.fs.info(`${root}/a/b/c.bin`).exists).toBe(false);
    expect(host.fs.list(root)).toEqual(['ab.bin']);
    host.fs.remove(`${root}/ab.bin`);
    host.fs.remove(`${root}/never-existed`);
    expect(host.fs.list(root)).toEqual([]);
  });

  it('never removes the root folder "/"', () => {
    const host = freshHost();
    host.fs.writeBytes('/scrivel/Documents/a.bin', bytes(1));
    host.fs.remove('/');
    expect(host.files.size).toBe(0);
    expect(host.fs.info('/')).toEqual({ exists: true, isDirectory: true });
    expect(host.fs.list('/')).toEqual([]);
  });

  it('serves the same files through the asynchronous group', async () => {
    const host = freshHost();
    await host.asyncFs.writeBytes('/scrivel/Caches/big.bin', bytes(5, 6));
    expect(host.fs.readBytes('/scrivel/Caches/big.bin')).toEqual(bytes(5, 6));
    await expect(host.asyncFs.readBytes('/scrivel/Caches/big.bin')).resolves.toEqual(bytes(5, 6));
    await expect(host.asyncFs.readBytes('/scrivel/Caches/none')).rejects.toThrow('no such file');
  });
});

describe('in-memory host saveFileAs', () => {
  it('records each saved file with its normalised path, name and type', async () => {
    const host = freshHost();
    host.fs.writeBytes('/scrivel/Caches/export.gif', bytes(1));
    await expect(
      host.saveFileAs('/scrivel/Caches//export.gif', 'Scrivel_2026.gif', 'image/gif'),
    ).resolves.toBe(true);
    expect(host.savedFiles).toEqual([
      { path: '/scrivel/Caches/export.gif', name: 'Scrivel_2026.gif', mimeType: 'image/gif' },
    ]);
  });

  it('reports a missing file instead of recording it as saved', async () => {
    const host = freshHost();
    await expect(host.saveFileAs('/scrivel/Caches/gone.png', 'x.png', 'image/png')).rejects.toThrow(
      'no such file',
    );
    expect(host.savedFiles).toEqual([]);
  });
});

describe('in-memory host key-value store and members', () => {
  it('keeps key-value data per instance in memory and offers no secret store', () => {
    const host = freshHost();
    host.kv.set('i18n', 'app-language', 'de');
    host.kv.set('default', 'a', '1');
    expect(host.kv.get('i18n', 'app-language')).toBe('de');
    expect(host.kv.get('default', 'app-language')).toBeUndefined();
    expect(host.kv.keys('i18n')).toEqual(['app-language']);
    host.kv.remove('i18n', 'app-language');
    expect(host.kv.keys('i18n')).toEqual([]);
    expect(host.kv.keys('never')).toEqual([]);
    expect(host.secrets).toBeNull();
    expect(host.forceWebgl).toBe(false);
  });
});

describe('in-memory host durable key-value instances', () => {
  function memoryStorage(initial: Record<string, string> = {}): Storage {
    const items = new Map(Object.entries(initial));
    return {
      get length() {
        return items.size;
      },
      clear: () => items.clear(),
      getItem: (key) => items.get(key) ?? null,
      key: (index) => [...items.keys()][index] ?? null,
      removeItem: (key) => void items.delete(key),
      setItem: (key, value) => void items.set(key, value),
    };
  }
  const durableHost = (storage: Storage) =>
    createBrowserHost({ download: false, totalMemoryBytes: null, durableKv: { storage, instances: ['i18n'] } });

  it('keeps the chosen instances across a reload and nothing else', () => {
    const storage = memoryStorage();
    const first = durableHost(storage);
    first.kv.set('i18n', 'app-language', 'fr');
    first.kv.set('i18n', 'gone', 'x');
    first.kv.remove('i18n', 'gone');
    first.kv.set('default', 'whats-new-seen', '3');
    const reloaded = durableHost(storage);
    expect(reloaded.kv.get('i18n', 'app-language')).toBe('fr');
    expect(reloaded.kv.keys('i18n')).toEqual(['app-language']);
    expect(reloaded.kv.get('default', 'whats-new-seen')).toBeUndefined();
  });

  it.each([
    ['not JSON', '{oops'],
    ['not an object', '"fr"'],
    ['values that are not texts', '{"app-language": 7}'],
  ])('starts empty from stored data that is %s', (_case, stored) => {
    const host = durableHost(memoryStorage({ 'scrivel.kv.i18n': stored }));
    expect(host.kv.keys('i18n')).toEqual([]);
  });

  it('keeps a value for the page when the storage refuses it', () => {
    const storage = memoryStorage();
    storage.setItem = () => {
      throw new Error('quota exceeded');
    };
    const host = durableHost(storage);
    expect(() => host.kv.set('i18n', 'app-language', 'ko')).not.toThrow();
    expect(host.kv.get('i18n', 'app-language')).toBe('ko');
  });
});
