import { describe, expect, it } from 'vitest';
import { createStorageAdapter } from '../host/storage';
import type { Host, KvView } from '../host/types';
import {
  buildProjectFileMeta,
  parseLoadedProjectMeta,
  projectMetaAfterSave,
  type ProjectEntry,
} from './projectMeta';
import { createProjectLibrary, LAST_FRAMES_KEY, PROJECT_INDEX_KEY, THUMBNAILS_KEY } from './projects';

const ID = '0b1c2d3e-4f50-4617-8829-3a4b5c6d7e8f';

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

function library(existing: string[] = []) {
  const kv = memoryKv();
  const store = createStorageAdapter(kv);
  const files = new Set(existing);
  const made: string[] = [];
  const host = {
    paths: { document: '/home/u/Documents%20Scrivel/', cache: '/tmp' },
    fs: {
      info: (path: string) => ({ exists: files.has(path), isDirectory: false }),
      mkdir: (path: string) => void made.push(path),
    },
  } as unknown as Host;
  const logs: string[] = [];
  return { kv, made, logs, library: createProjectLibrary({ host: () => host, store: () => store, log: (text) => logs.push(text) }) };
}

describe('project library', () => {
  it('places project files in the documents folder, named only by a project id', () => {
    const { library: projects, made } = library([`/home/u/Documents Scrivel/projects/${ID}.scrivfile`]);
    expect(projects.projectFilePath(ID)).toBe(`/home/u/Documents Scrivel/projects/${ID}.scrivfile`);
    expect(projects.projectFileExists(ID)).toBe(true);
    expect(() => projects.projectFilePath('../kv')).toThrow('not a project id');
    expect(projects.projectFileExists('../kv')).toBe(false);
    projects.ensureProjectsFolder();
    expect(made).toEqual(['/home/u/Documents Scrivel/projects']);
  });

  it('replaces the index entry of the same project and keeps the others', () => {
    const { library: projects, kv } = library();
    const entry = (id: string, title: string): ProjectEntry => ({
      id,
      title,
      width: 1,
      height: 1,
      color: '#000000',
      createdAt: 0,
      updatedAt: 0,
    });
    projects.upsertProjectIndex(entry('a', 'A'));
    projects.upsertProjectIndex(entry('b', 'B'));
    projects.upsertProjectIndex(entry('a', 'A2'));
    expect(JSON.parse(kv.data.get(PROJECT_INDEX_KEY) ?? '').map((e: ProjectEntry) => e.title)).toEqual(['A2', 'B']);
    expect(projects.findProjectMeta('b')?.title).toBe('B');
  });

  it.each([
    [PROJECT_INDEX_KEY, '{not json', '[STORAGE] unreadable project-index, starting from an empty list:'],
    [PROJECT_INDEX_KEY, '{"id":"a"}', '[STORAGE] unreadable project-index, starting from an empty list:'],
    [THUMBNAILS_KEY, '[1,2]', '[STORAGE] unreadable thumbnails, starting empty:'],
  ])('starts %s empty from %j and logs it', (key, value, logged) => {
    const { library: projects, kv, logs } = library();
    kv.data.set(key, value);
    expect(projects.findProjectMeta('a')).toBeUndefined();
    projects.saveProjectThumbnail(ID, 'PNG');
    expect(projects.getProjectThumbnail(ID)).toBe('PNG');
    expect(logs.some((line) => line.startsWith(logged))).toBe(true);
  });

  it('drops index entries without a string id', () => {
    const { library: projects, kv } = library();
    kv.data.set(PROJECT_INDEX_KEY, JSON.stringify([{ title: 'x' }, { id: 7 }, { id: 'ok', title: 'Ok' }]));
    projects.upsertProjectIndex({ id: 'n', title: 'N', width: 1, height: 1, color: '#000', createdAt: 0, updatedAt: 0 });
    expect(JSON.parse(kv.data.get(PROJECT_INDEX_KEY) ?? '').map((e: ProjectEntry) => e.id)).toEqual(['n', 'ok']);
  });

  it('keeps the last frames of one drawing only', () => {
    const { library: projects, kv } = library();
    projects.saveLastDrawingFrames('a', ['1']);
    projects.saveLastDrawingFrames('b', ['2', '3']);
    expect(JSON.parse(kv.data.get(LAST_FRAMES_KEY) ?? '')).toEqual({ projectId: 'b', frames: ['2', '3'] });
  });
});

describe('project metadata', () => {
  it('writes members in a fixed order, leaving out empty brush settings', () => {
    const meta = buildProjectFileMeta({
      id: ID,
      title: 'Fox',
      createdAt: 1,
      updatedAt: 2,
      drawGuide: 'grid',
      symmetry: { mode: 'radial', branches: 6, rotational: true },
      pressureSensitivity: 0.5,
      recentBrushes: ['trio'],
      brushSettings: { trio: { render: {}, animation: {} }, monoline: { render: { widthMultiplier: 2 } } },
    });
    expect(meta).toBe(
      `{"version":2,"id":"${ID}","title":"Fox","createdAt":1,"updatedAt":2,"drawGuide":"grid",` +
        '"symmetry":{"mode":"radial","branches":6,"rotational":true},"pressureSensitivity":0.5,' +
        '"recentBrushes":["trio"],"brushSettings":{"monoline":{"render":{"widthMultiplier":2}}}}',
    );
  });

  it.each<[string, string, Record<string, unknown> | null, string?]>([
    ['not JSON', '{', null],
    ['not an object', '[1]', null],
    ['defaults', '{}', { title: 'Untitled', transparentBackground: false, recentBrushes: [], brushSettings: {} }],
    ['transparent background', '{"backgroundColor":"#e8e4df00"}', { transparentBackground: true }],
    ['opaque background', '{"backgroundColor":"#E8E4DFFF"}', { transparentBackground: false }],
    ['an unknown guide is dropped', '{"drawGuide":"lines"}', {}, 'drawGuide'],
    ['branches rounded and clamped', '{"symmetry":{"mode":"radial","branches":40.6,"rotational":"yes"}}', { symmetry: { mode: 'radial', branches: 12, rotational: false } }],
    ['an unknown symmetry is dropped', '{"symmetry":{"mode":"spiral"}}', {}, 'symmetry'],
    ['recent brushes keep strings', '{"recentBrushes":["a",3,null,"b"]}', { recentBrushes: ['a', 'b'] }],
    [
      'brush settings keep numbers, booleans and a style',
      '{"brushSettings":{"a":{"render":{"w":2,"s":"x","g":{"k":true,"n":null}},"animation":{"style":"boil","amplitude":"big"}},"b":{"render":{"s":"x"}}}}',
      { brushSettings: { a: { render: { w: 2, g: { k: true } }, animation: { style: 'boil' } } } },
    ],
    ['canvas size only when both are numbers', '{"canvas":{"width":800}}', {}, 'canvas'],
  ])('reads back %s', (_name, text, expected, absent) => {
    const meta = parseLoadedProjectMeta(text);
    if (expected === null) expect(meta).toBeNull();
    else expect(meta).toMatchObject(expected);
    if (absent !== undefined) expect(meta).not.toHaveProperty(absent);
  });

  it('takes the index colour from the engine, else the previous entry, and keeps the folder', () => {
    const saved = { id: ID, title: 'T', width: 1, height: 2, createdAt: 3, updatedAt: 4 };
    const previous: ProjectEntry = { ...saved, color: '#112233', folderId: 'f' };
    expect(projectMetaAfterSave(saved, '#AABBCC', previous)).toEqual({ ...saved, color: '#AABBCC', folderId: 'f' });
    expect(projectMetaAfterSave(saved, undefined, previous).color).toBe('#112233');
    expect(projectMetaAfterSave(saved, undefined, undefined)).toEqual({ ...saved, color: '#8E8E93' });
  });
});
