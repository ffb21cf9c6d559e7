// The project library: one project file per drawing in the "projects" folder of the documents
// folder, and four indexes in the default key-value instance (projects, folders, thumbnails, the
// last drawing's frames). Files go through the host's file API. Every operation is synchronous;
// subscribers learn which part changed.
import { joinPath, normalizePath } from '../host/paths';
import type { Host } from '../host/types';
import type { StorageAdapter } from '../host/storage';
import { migrateScrivFile, type ProjectDocument } from './migrate';
import { DEFAULT_PROJECT_COLOR, UNTITLED, type ProjectEntry } from './projectMeta';

export const PROJECTS_FOLDER = 'projects';
export const PROJECT_FILE_EXTENSION = '.scrivfile';
export const PROJECT_INDEX_KEY = 'project-index';
export const FOLDER_INDEX_KEY = 'folder-index';
export const THUMBNAILS_KEY = 'project-thumbnails';
export const LAST_FRAMES_KEY = 'last-drawing-frames';

/** Stand-in size of an index entry whose stored size is unusable. */
const FALLBACK_SIZE = { width: 1080, height: 1920 } as const;
const FOLDER_ID_RANGE = 1_000_000;

const CANONICAL_UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** Only a canonical UUID may name a project file: anything else could reach outside the folder. */
export function isProjectId(id: string): boolean {
  return CANONICAL_UUID.test(id);
}

export interface Folder {
  id: string;
  name: string;
  createdAt: number;
}

export interface LastDrawingFrames {
  projectId: string;
  frames: string[];
}

export type StoragePart = 'projects' | 'folders' | 'thumbnails' | 'lastFrames';

const PART_OF_KEY: Record<string, StoragePart> = {
  [PROJECT_INDEX_KEY]: 'projects',
  [FOLDER_INDEX_KEY]: 'folders',
  [THUMBNAILS_KEY]: 'thumbnails',
  [LAST_FRAMES_KEY]: 'lastFrames',
};

/** What the canvas screen needs of the library. */
export interface ProjectLibrary {
  projectFilePath(id: string): string;
  projectFileExists(id: string): boolean;
  /** Creates the projects folder when it is missing, so the engine's write has somewhere to go. */
  ensureProjectsFolder(): void;
  findProjectMeta(id: string): ProjectEntry | undefined;
  upsertProjectIndex(entry: ProjectEntry): void;
  saveProjectThumbnail(id: string, base64: string): void;
  getProjectThumbnail(id: string): string | undefined;
  saveLastDrawingFrames(id: string, frames: readonly string[]): void;
}

/** The whole library, as the explorer uses it. */
export interface ProjectStore extends ProjectLibrary {
  listProjects(): ProjectEntry[];
  renameProject(id: string, title: string): void;
  deleteProject(id: string): void;
  deleteProjects(ids: readonly string[]): void;
  duplicateProject(id: string, title: string): ProjectEntry | undefined;
  saveProject(document: ProjectDocument): ProjectEntry;
  loadProject(id: string): ProjectDocument | undefined;
  getLastDrawingFrames(): LastDrawingFrames | undefined;
  listFolders(): Folder[];
  createFolder(name: string): Folder;
  renameFolder(id: string, name: string): void;
  moveProjectToFolder(id: string, folderId: string | undefined): void;
  dissolveFolder(id: string): void;
  dissolveEmptyFolders(): void;
  subscribeProjectStorage(callback: (part: StoragePart) => void): () => void;
}

export interface LibraryEnvironment {
  host: () => Host;
  store: () => StorageAdapter;
  log?: (text: string) => void;
  now?: () => number;
  randomId?: () => string;
  randomInteger?: (below: number) => number;
}

function unreadable(key: string): string {
  return key === THUMBNAILS_KEY
    ? '[STORAGE] unreadable thumbnails, starting empty:'
    : `[STORAGE] unreadable ${key}, starting from an empty list:`;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function finiteOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function positiveOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : fallback;
}

/** An index entry as the explorer can show it: fields of the wrong type get their defaults. */
function projectEntryOf(value: Record<string, unknown> & { id: string }): ProjectEntry {
  const entry: ProjectEntry = {
    id: value.id,
    title: typeof value.title === 'string' ? value.title : UNTITLED,
    width: positiveOr(value.width, FALLBACK_SIZE.width),
    height: positiveOr(value.height, FALLBACK_SIZE.height),
    color: typeof value.color === 'string' ? value.color : DEFAULT_PROJECT_COLOR,
    createdAt: finiteOr(value.createdAt, 0),
    updatedAt: finiteOr(value.updatedAt, 0),
  };
  if (typeof value.folderId === 'string') entry.folderId = value.folderId;
  return entry;
}

function hasStringId(value: unknown): value is Record<string, unknown> & { id: string } {
  return isRecord(value) && typeof value.id === 'string';
}

function withoutFolder(entry: ProjectEntry): ProjectEntry {
  const { folderId: _folderId, ...rest } = entry;
  return rest;
}

/** The colour of the first stroke of the first visible layer that has strokes. */
function firstStrokeColor(document: ProjectDocument): string {
  const layers = Array.isArray(document.layers) ? document.layers : [];
  for (const layer of layers) {
    if (!isRecord(layer) || layer.visible === false || !Array.isArray(layer.strokes)) continue;
    const stroke: unknown = layer.strokes[0];
    if (stroke === undefined) continue;
    return isRecord(stroke) && typeof stroke.color === 'string' ? stroke.color : DEFAULT_PROJECT_COLOR;
  }
  return DEFAULT_PROJECT_COLOR;
}

export function createProjectLibrary(environment: LibraryEnvironment): ProjectStore {
  const { host, store } = environment;
  const log = environment.log ?? ((text: string) => console.error(text));
  const now = environment.now ?? (() => Date.now());
  const randomId = environment.randomId ?? (() => crypto.randomUUID());
  const randomInteger = environment.randomInteger ?? ((below: number) => Math.floor(Math.random() * below));

  let thumbnailCache: Record<string, string> | undefined;
  let cachedStore: StorageAdapter | undefined;
  let writingThumbnails = false;

  const folderPath = () => joinPath(normalizePath(decodeURIComponent(host().paths.document)), PROJECTS_FOLDER);
  const filePath = (id: string) => {
    if (!isProjectId(id)) throw new Error(`not a project id: ${id}`);
    return joinPath(folderPath(), `${id}${PROJECT_FILE_EXTENSION}`);
  };

  function readJson(key: string): unknown {
    const text = store().getString(key);
    if (text === undefined) return undefined;
    try {
      return JSON.parse(text);
    } catch (error) {
      log(`${unreadable(key)} ${String(error)}`);
      return undefined;
    }
  }

  function readList(key: string): unknown[] {
    const value = readJson(key);
    if (value === undefined) return [];
    if (!Array.isArray(value)) {
      log(`${unreadable(key)} not an array`);
      return [];
    }
    return value;
  }

  const readIndex = (): ProjectEntry[] => readList(PROJECT_INDEX_KEY).filter(hasStringId).map(projectEntryOf);
  const writeIndex = (entries: readonly ProjectEntry[]) => store().set(PROJECT_INDEX_KEY, JSON.stringify(entries));

  const readFolders = (): Folder[] =>
    readList(FOLDER_INDEX_KEY)
      .filter(hasStringId)
      .map((folder) => ({
        id: folder.id,
        name: typeof folder.name === 'string' ? folder.name : '',
        createdAt: finiteOr(folder.createdAt, 0),
      }));
  const writeFolders = (folders: readonly Folder[]) => store().set(FOLDER_INDEX_KEY, JSON.stringify(folders));

  function thumbnails(): Record<string, string> {
    const adapter = store();
    if (thumbnailCache && cachedStore === adapter) return thumbnailCache;
    if (cachedStore !== adapter) {
      cachedStore = adapter;
      // Another writer of the same instance makes the cached copy stale.
      adapter.addOnValueChangedListener((key) => {
        if (key === THUMBNAILS_KEY && !writingThumbnails) thumbnailCache = undefined;
      });
    }
    const value = readJson(THUMBNAILS_KEY);
    const map: Record<string, string> = {};
    if (isRecord(value)) {
      for (const [id, png] of Object.entries(value)) if (typeof png === 'string') map[id] = png;
    } else if (value !== undefined) {
      log(`${unreadable(THUMBNAILS_KEY)} not an object`);
    }
    thumbnailCache = map;
    return map;
  }

  function writeThumbnails(map: Record<string, string>): void {
    thumbnailCache = map;
    writingThumbnails = true;
    try {
      store().set(THUMBNAILS_KEY, JSON.stringify(map));
    } finally {
      writingThumbnails = false;
    }
  }

  function readDocument(id: string): ProjectDocument | undefined {
    const path = filePath(id);
    if (!host().fs.info(path).exists) return undefined;
    try {
      const parsed: unknown = JSON.parse(new TextDecoder().decode(host().fs.readBytes(path)));
      if (!isRecord(parsed)) throw new Error('not a JSON object');
      return migrateScrivFile(parsed, randomId);
    } catch (error) {
      log(`[LOAD] Failed to parse project ${id}: ${String(error)}`);
      return undefined;
    }
  }

  function writeDocument(id: string, document: ProjectDocument): void {
    const folder = folderPath();
    if (!host().fs.info(folder).exists) host().fs.mkdir(folder);
    host().fs.writeBytes(filePath(id), new TextEncoder().encode(JSON.stringify(document)));
  }

  function removeFile(id: string): void {
    try {
      const path = filePath(id);
      if (host().fs.info(path).exists) host().fs.remove(path);
    } catch (error) {
      log(`[DELETE] Failed to delete project file ${id}: ${String(error)}`);
    }
  }

  const library: ProjectStore = {
    projectFilePath: filePath,
    projectFileExists(id) {
      try {
        return host().fs.info(filePath(id)).exists;
      } catch (error) {
        log(`[STORAGE] cannot check project ${id}: ${String(error)}`);
        return false;
      }
    },
    ensureProjectsFolder() {
      const path = folderPath();
      if (!host().fs.info(path).exists) host().fs.mkdir(path);
    },
    listProjects: () => readIndex().sort((a, b) => b.updatedAt - a.updatedAt),
    findProjectMeta: (id) => readIndex().find((entry) => entry.id === id),
    upsertProjectIndex(entry) {
      writeIndex([entry, ...readIndex().filter((existing) => existing.id !== entry.id)]);
    },
    renameProject(id, title) {
      const updatedAt = now();
      writeIndex(readIndex().map((entry) => (entry.id === id ? { ...entry, title, updatedAt } : entry)));
      try {
        const document = library.projectFileExists(id) ? readDocument(id) : undefined;
        if (document) writeDocument(id, { ...document, title, updatedAt });
      } catch (error) {
        log(`[RENAME] Failed to update project file ${id}: ${String(error)}`);
      }
    },
    deleteProject: (id) => library.deleteProjects([id]),
    deleteProjects(ids) {
      const doomed = new Set(ids);
      writeIndex(readIndex().filter((entry) => !doomed.has(entry.id)));
      for (const id of doomed) if (isProjectId(id)) removeFile(id);
      const map = thumbnails();
      if (Object.keys(map).some((id) => doomed.has(id))) {
        writeThumbnails(Object.fromEntries(Object.entries(map).filter(([id]) => !doomed.has(id))));
      }
      const last = library.getLastDrawingFrames();
      if (last && doomed.has(last.projectId)) store().remove(LAST_FRAMES_KEY);
      library.dissolveEmptyFolders();
    },
    duplicateProject(id, title) {
      const source = library.loadProject(id);
      if (!source) return undefined;
      const at = now();
      const copyId = randomId();
      const entry = library.saveProject({ ...source, id: copyId, title, createdAt: at, updatedAt: at });
      const folderId = library.findProjectMeta(id)?.folderId;
      if (folderId !== undefined) library.moveProjectToFolder(copyId, folderId);
      const thumbnail = library.getProjectThumbnail(id);
      if (thumbnail !== undefined) library.saveProjectThumbnail(copyId, thumbnail);
      return library.findProjectMeta(copyId) ?? entry;
    },
    saveProject(document) {
      if (typeof document.id !== 'string' || !isProjectId(document.id)) {
        throw new Error(`not a project id: ${String(document.id)}`);
      }
      const id = document.id;
      const canvas = isRecord(document.canvas) ? document.canvas : {};
      const at = now();
      const entry: ProjectEntry = {
        id,
        title: typeof document.title === 'string' ? document.title : UNTITLED,
        width: positiveOr(canvas.width, FALLBACK_SIZE.width),
        height: positiveOr(canvas.height, FALLBACK_SIZE.height),
        color: firstStrokeColor(document),
        createdAt: finiteOr(document.createdAt, at),
        updatedAt: finiteOr(document.updatedAt, at),
      };
      const folderId = library.findProjectMeta(id)?.folderId;
      if (folderId !== undefined) entry.folderId = folderId;
      library.upsertProjectIndex(entry);
      try {
        writeDocument(id, document);
      } catch (error) {
        log(`[SAVE] Failed to write file: ${String(error)}`);
        throw error;
      }
      return entry;
    },
    loadProject: (id) => (isProjectId(id) ? readDocument(id) : undefined),
    saveProjectThumbnail(id, base64) {
      writeThumbnails({ ...thumbnails(), [id]: base64 });
    },
    getProjectThumbnail: (id) => thumbnails()[id],
    saveLastDrawingFrames(id, frames) {
      store().set(LAST_FRAMES_KEY, JSON.stringify({ projectId: id, frames: [...frames] }));
    },
    getLastDrawingFrames() {
      const value = readJson(LAST_FRAMES_KEY);
      if (!isRecord(value) || typeof value.projectId !== 'string' || !Array.isArray(value.frames)) return undefined;
      return { projectId: value.projectId, frames: value.frames.filter((frame): frame is string => typeof frame === 'string') };
    },
    listFolders: () => readFolders().sort((a, b) => b.createdAt - a.createdAt),
    createFolder(name) {
      const createdAt = now();
      const folder: Folder = { id: `folder-${createdAt}-${randomInteger(FOLDER_ID_RANGE)}`, name, createdAt };
      writeFolders([...readFolders(), folder]);
      return folder;
    },
    renameFolder(id, name) {
      writeFolders(readFolders().map((folder) => (folder.id === id ? { ...folder, name } : folder)));
    },
    moveProjectToFolder(id, folderId) {
      writeIndex(
        readIndex().map((entry) => {
          if (entry.id !== id) return entry;
          return folderId === undefined ? withoutFolder(entry) : { ...entry, folderId };
        }),
      );
      library.dissolveEmptyFolders();
    },
    dissolveFolder(id) {
      writeIndex(readIndex().map((entry) => (entry.folderId === id ? withoutFolder(entry) : entry)));
      writeFolders(readFolders().filter((folder) => folder.id !== id));
    },
    dissolveEmptyFolders() {
      const used = new Set(readIndex().map((entry) => entry.folderId));
      const folders = readFolders();
      const kept = folders.filter((folder) => used.has(folder.id));
      if (kept.length !== folders.length) writeFolders(kept);
    },
    subscribeProjectStorage(callback) {
      const handle = store().addOnValueChangedListener((key) => {
        const part = PART_OF_KEY[key];
        if (part) callback(part);
      });
      return () => handle.remove();
    },
  };
  return library;
}
