import { describe, expect, it } from 'vitest';
import { createStorageAdapter } from '../host/storage';
import type { Host, KvView } from '../host/types';
import { migrateScrivFile } from './migrate';
import type { ProjectEntry } from './projectMeta';
import {
  createProjectLibrary,
  FOLDER_INDEX_KEY,
  LAST_FRAMES_KEY,
  PROJECT_INDEX_KEY,
  THUMBNAILS_KEY,
  type StoragePart,
} from './projects';

const A = '00000000-0000-4000-8000-00000000000a';
const B = '00000000-0000-4000-8000-00000000000b';
const FOLDER = '/docs/projects';
const fileOf = (id: string) => `${FOLDER}/${id}.scrivfile`;

function memoryKv(): KvView & { data: Map<string, string> } {
  const data = new Map<string, string>();
  return {
    data,
    get: (_instance, key) => data.get(key),
    keys: () => [...data.keys()],
    set: (_instance, key, value) => void data.set(key, value),
    remove: (_instance, key) => void data.delete(key),
  };
}

/** A library over in-memory files and store, with a clock and ids the test controls. */
function fixture() {
  const kv = memoryKv();
  const store = createStorageAdapter(kv);
  const files = new Map<string, string>();
  const folders = new Set<string>();
  const failWrites = { on: false };
  const host = {
    paths: { document: '/docs', cache: '/tmp' },
    fs: {
      info: (path: string) => ({ exists: files.has(path) || folders.has(path), isDirectory: folders.has(path) }),
      mkdir: (path: string) => void folders.add(path),
      readBytes: (path: string) => {
        const text = files.get(path);
        if (text === undefined) throw new Error(`no file ${path}`);
        return new TextEncoder().encode(text);
      },
      writeBytes: (path: string, bytes: Uint8Array) => {
        if (failWrites.on) throw new Error('disk full');
        files.set(path, new TextDecoder().decode(bytes));
      },
      remove: (path: string) => void files.delete(path),
    },
  } as unknown as Host;
  const logs: string[] = [];
  let clock = 1_000;
  let ids = 0;
  const library = createProjectLibrary({
    host: () => host,
    store: () => store,
    log: (text) => logs.push(text),
    now: () => clock,
    randomId: () => `00000000-0000-4000-8000-${String(++ids).padStart(12, '0')}`,
    randomInteger: () => 42,
  });
  const document = (id: string, title: string, extra: Record<string, unknown> = {}) => ({
    version: 2,
    id,
    title,
    createdAt: 1,
    updatedAt: 2,
    canvas: { width: 800, height: 600 },
    layers: [{ visible: true, strokes: [{ color: '#123456' }] }],
    ...extra,
  });
  return {
    kv,
    files,
    folders,
    logs,
    library,
    document,
    failWrites,
    setClock: (at: number) => (clock = at),
    json: (path: string) => JSON.parse(files.get(path) ?? 'null') as Record<string, unknown>,
    index: () => JSON.parse(kv.data.get(PROJECT_INDEX_KEY) ?? '[]') as ProjectEntry[],
  };
}

describe('library files', () => {
  it('saves a document: index entry from the first visible stroke colour, folder made on first write', () => {
    const f = fixture();
    const entry = f.library.saveProject(
      f.document(A, 'Fox', {
        layers: [
          { visible: false, strokes: [{ color: '#hidden' }] },
          { visible: true, strokes: [] },
          { visible: true, strokes: [{ color: '#ABCDEF' }, { color: '#000000' }] },
        ],
      }),
    );
    expect(entry).toEqual({ id: A, title: 'Fox', width: 800, height: 600, color: '#ABCDEF', createdAt: 1, updatedAt: 2 });
    expect(f.folders.has(FOLDER)).toBe(true);
    expect(f.json(fileOf(A)).title).toBe('Fox');
    expect(f.library.saveProject(f.document(B, 'Empty', { layers: [] })).color).toBe('#8E8E93');
  });

  it('raises a failed write to the caller and logs it', () => {
    const f = fixture();
    f.failWrites.on = true;
    expect(() => f.library.saveProject(f.document(A, 'Fox'))).toThrow('disk full');
    expect(f.logs.some((line) => line.startsWith('[SAVE] Failed to write file:'))).toBe(true);
  });

  it('loads nothing for a missing file and logs a file that does not parse', () => {
    const f = fixture();
    expect(f.library.loadProject(A)).toBeUndefined();
    f.files.set(fileOf(A), '{broken');
    expect(f.library.loadProject(A)).toBeUndefined();
    f.files.set(fileOf(B), '[1,2]');
    expect(f.library.loadProject(B)).toBeUndefined();
    expect(f.logs.filter((line) => line.startsWith('[LOAD] Failed to parse project'))).toHaveLength(2);
    expect(f.library.loadProject('../../etc/passwd')).toBeUndefined();
  });

  it('renames the entry and the file, converting an old file on the way', () => {
    const f = fixture();
    f.library.saveProject(f.document(A, 'Old'));
    f.files.set(fileOf(A), JSON.stringify({ version: 1, id: A, title: 'Old', strokes: [{ color: '#111111' }] }));
    f.setClock(5_000);
    f.library.renameProject(A, 'New');
    expect(f.library.findProjectMeta(A)).toMatchObject({ title: 'New', updatedAt: 5_000 });
    expect(f.json(fileOf(A))).toMatchObject({ version: 2, title: 'New', updatedAt: 5_000, layers: [{ name: 'Calque 1' }] });
  });

  it('still renames the entry when the file cannot be rewritten', () => {
    const f = fixture();
    f.library.saveProject(f.document(A, 'Old'));
    f.failWrites.on = true;
    f.library.renameProject(A, 'New');
    expect(f.library.findProjectMeta(A)?.title).toBe('New');
    expect(f.logs.some((line) => line.startsWith(`[RENAME] Failed to update project file ${A}:`))).toBe(true);
  });

  it('duplicates into the same folder with the thumbnail, and gives none for a missing source', () => {
    const f = fixture();
    f.library.saveProject(f.document(A, 'Fox'));
    const folder = f.library.createFolder('Animals');
    f.library.moveProjectToFolder(A, folder.id);
    f.library.saveProjectThumbnail(A, 'PNG-A');
    f.setClock(9_000);
    const copy = f.library.duplicateProject(A, 'Fox copy');
    expect(copy).toMatchObject({ title: 'Fox copy', folderId: folder.id, createdAt: 9_000, updatedAt: 9_000, color: '#123456' });
    expect(copy?.id).not.toBe(A);
    expect(f.json(fileOf(copy?.id ?? ''))).toMatchObject({ id: copy?.id, title: 'Fox copy', canvas: { width: 800 } });
    expect(f.library.getProjectThumbnail(copy?.id ?? '')).toBe('PNG-A');
    expect(f.library.duplicateProject(B, 'Nothing')).toBeUndefined();
  });

  it('deletes entries, files, thumbnails and the last frames, then the folders left empty', () => {
    const f = fixture();
    f.library.saveProject(f.document(A, 'A'));
    f.library.saveProject(f.document(B, 'B'));
    const folder = f.library.createFolder('Only A');
    f.library.moveProjectToFolder(A, folder.id);
    f.library.saveProjectThumbnail(A, 'PNG-A');
    f.library.saveProjectThumbnail(B, 'PNG-B');
    f.library.saveLastDrawingFrames(A, ['1', '2']);
    f.files.delete(fileOf(B));
    f.library.deleteProjects([A, B]);
    expect(f.index()).toEqual([]);
    expect(f.files.has(fileOf(A))).toBe(false);
    expect(f.library.getProjectThumbnail(A)).toBeUndefined();
    expect(f.kv.data.has(LAST_FRAMES_KEY)).toBe(false);
    expect(f.library.listFolders()).toEqual([]);
  });

  it('keeps the last frames of another drawing when deleting', () => {
    const f = fixture();
    f.library.saveProject(f.document(A, 'A'));
    f.library.saveLastDrawingFrames(B, ['1', '2']);
    f.library.deleteProject(A);
    expect(f.library.getLastDrawingFrames()).toEqual({ projectId: B, frames: ['1', '2'] });
  });
});

describe('library folders', () => {
  it('names folders by time and a random number and lists them newest first', () => {
    const f = fixture();
    const first = f.library.createFolder('First');
    f.setClock(2_000);
    const second = f.library.createFolder('Second');
    expect(first.id).toBe('folder-1000-42');
    expect(f.library.listFolders().map((folder) => folder.name)).toEqual(['Second', 'First']);
    f.library.renameFolder(second.id, 'Renamed');
    expect(f.library.listFolders()[0]?.name).toBe('Renamed');
  });

  it('moves projects in and out; dissolving sends them back to the root', () => {
    const f = fixture();
    f.library.saveProject(f.document(A, 'A'));
    f.library.saveProject(f.document(B, 'B'));
    const folder = f.library.createFolder('Both');
    f.library.moveProjectToFolder(A, folder.id);
    f.library.moveProjectToFolder(B, folder.id);
    f.library.moveProjectToFolder(A, undefined);
    expect(f.library.findProjectMeta(A)).not.toHaveProperty('folderId');
    expect(f.library.listFolders()).toHaveLength(1);
    f.library.dissolveFolder(folder.id);
    expect(f.index().every((entry) => entry.folderId === undefined)).toBe(true);
    expect(f.library.listFolders()).toEqual([]);
  });

  it('removes a folder once its last project moves out', () => {
    const f = fixture();
    f.library.saveProject(f.document(A, 'A'));
    const folder = f.library.createFolder('One');
    f.library.moveProjectToFolder(A, folder.id);
    f.library.moveProjectToFolder(A, undefined);
    expect(f.library.listFolders()).toEqual([]);
  });
});

describe('library index values', () => {
  it.each([
    [FOLDER_INDEX_KEY, '{"id":"f"}', '[STORAGE] unreadable folder-index, starting from an empty list:'],
    [FOLDER_INDEX_KEY, 'nope', '[STORAGE] unreadable folder-index, starting from an empty list:'],
    [LAST_FRAMES_KEY, '{', '[STORAGE] unreadable last-drawing-frames, starting from an empty list:'],
  ])('reads %s from %j as empty and logs it', (key, value, logged) => {
    const f = fixture();
    f.kv.data.set(key, value);
    expect(f.library.listFolders()).toEqual([]);
    expect(f.library.getLastDrawingFrames()).toBeUndefined();
    expect(f.logs.some((line) => line.startsWith(logged))).toBe(true);
  });

  it('gives entries with fields of the wrong type usable defaults', () => {
    const f = fixture();
    f.kv.data.set(PROJECT_INDEX_KEY, JSON.stringify([{ id: A, title: 5, width: 'wide', height: -3, updatedAt: null, folderId: 7 }]));
    expect(f.library.listProjects()).toEqual([
      { id: A, title: 'Untitled', width: 1080, height: 1920, color: '#8E8E93', createdAt: 0, updatedAt: 0 },
    ]);
  });

  it('lists projects newest first and caches thumbnails until another writer changes them', () => {
    const f = fixture();
    f.library.upsertProjectIndex({ id: A, title: 'A', width: 1, height: 1, color: '#000', createdAt: 0, updatedAt: 1 });
    f.library.upsertProjectIndex({ id: B, title: 'B', width: 1, height: 1, color: '#000', createdAt: 0, updatedAt: 2 });
    f.kv.data.set(PROJECT_INDEX_KEY, JSON.stringify([...f.index()].reverse()));
    expect(f.library.listProjects().map((entry) => entry.id)).toEqual([B, A]);
    f.library.saveProjectThumbnail(A, 'one');
    f.kv.data.set(THUMBNAILS_KEY, JSON.stringify({ [A]: 'raw' }));
    expect(f.library.getProjectThumbnail(A)).toBe('one');
    createStorageAdapter(f.kv).set(THUMBNAILS_KEY, JSON.stringify({ [A]: 'two' }));
    expect(f.library.getProjectThumbnail(A)).toBe('two');
  });

  it('tells subscribers which part changed', () => {
    const f = fixture();
    const parts: StoragePart[] = [];
    const stop = f.library.subscribeProjectStorage((part) => parts.push(part));
    f.library.saveProject(f.document(A, 'A'));
    f.library.createFolder('F');
    f.library.saveProjectThumbnail(A, 'png');
    f.library.saveLastDrawingFrames(A, []);
    stop();
    f.library.createFolder('G');
    expect(parts).toEqual(['projects', 'folders', 'thumbnails', 'lastFrames']);
  });
});

describe('legacy conversion', () => {
  it('moves top-level strokes into one visible layer and keeps the rest', () => {
    const old = {
      version: 1,
      id: A,
      title: 'Old',
      createdAt: 1,
      updatedAt: 2,
      canvas: { width: 10, height: 20 },
      strokes: [{ color: '#111' }],
      animation: { fps: 12 },
      camera: { zoom: 2 },
      stray: true,
    };
    expect(migrateScrivFile(old, () => 'layer-1')).toEqual({
      version: 2,
      id: A,
      title: 'Old',
      createdAt: 1,
      updatedAt: 2,
      canvas: { width: 10, height: 20 },
      layers: [{ id: 'layer-1', name: 'Calque 1', visible: true, opacity: 1, strokes: [{ color: '#111' }] }],
      animation: { fps: 12 },
      camera: { zoom: 2 },
    });
  });

  it('returns a current document unchanged and gives a document without strokes an empty layer', () => {
    const current = { version: 2, id: A, layers: [] };
    expect(migrateScrivFile(current, () => 'x')).toBe(current);
    expect(migrateScrivFile({ id: A }, () => 'x').layers).toEqual([
      { id: 'x', name: 'Calque 1', visible: true, opacity: 1, strokes: [] },
    ]);
  });
});
