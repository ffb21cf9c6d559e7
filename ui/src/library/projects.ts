// The part of the project library the canvas screen needs: where a project's file lives, whether
// it exists, the project index entry, the thumbnail and the last drawing's frames. Files go
// through the host's file API, the indexes through the default key-value instance.
import { joinPath, normalizePath } from '../host/paths';
import type { Host } from '../host/types';
import type { StorageAdapter } from '../host/storage';
import type { ProjectEntry } from './projectMeta';

export const PROJECTS_FOLDER = 'projects';
export const PROJECT_FILE_EXTENSION = '.scrivfile';
export const PROJECT_INDEX_KEY = 'project-index';
export const THUMBNAILS_KEY = 'project-thumbnails';
export const LAST_FRAMES_KEY = 'last-drawing-frames';

const CANONICAL_UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** Only a canonical UUID may name a project file: anything else could reach outside the folder. */
export function isProjectId(id: string): boolean {
  return CANONICAL_UUID.test(id);
}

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

function unreadable(key: string): string {
  return key === THUMBNAILS_KEY ? '[STORAGE] unreadable thumbnails, starting empty:' : `[STORAGE] unreadable ${key}, starting from an empty list:`;
}

function readJson(store: StorageAdapter, key: string, log: (text: string) => void): unknown {
  const text = store.getString(key);
  if (text === undefined) return undefined;
  try {
    return JSON.parse(text);
  } catch (error) {
    log(`${unreadable(key)} ${String(error)}`);
    return undefined;
  }
}

function readIndex(store: StorageAdapter, log: (text: string) => void): ProjectEntry[] {
  const value = readJson(store, PROJECT_INDEX_KEY, log);
  if (value === undefined) return [];
  if (!Array.isArray(value)) {
    log(`${unreadable(PROJECT_INDEX_KEY)} not an array`);
    return [];
  }
  return value.filter(
    (entry): entry is ProjectEntry =>
      typeof entry === 'object' && entry !== null && typeof (entry as { id?: unknown }).id === 'string',
  );
}

function readThumbnails(store: StorageAdapter, log: (text: string) => void): Record<string, unknown> {
  const value = readJson(store, THUMBNAILS_KEY, log);
  if (value === undefined) return {};
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    log(`${unreadable(THUMBNAILS_KEY)} not an object`);
    return {};
  }
  return value as Record<string, unknown>;
}

export function createProjectLibrary(
  host: () => Host,
  store: () => StorageAdapter,
  log: (text: string) => void = (text) => console.error(text),
): ProjectLibrary {
  const folder = () => joinPath(normalizePath(decodeURIComponent(host().paths.document)), PROJECTS_FOLDER);
  const filePath = (id: string) => {
    if (!isProjectId(id)) throw new Error(`not a project id: ${id}`);
    return joinPath(folder(), `${id}${PROJECT_FILE_EXTENSION}`);
  };
  return {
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
      const path = folder();
      if (!host().fs.info(path).exists) host().fs.mkdir(path);
    },
    findProjectMeta: (id) => readIndex(store(), log).find((entry) => entry.id === id),
    upsertProjectIndex(entry) {
      const index = readIndex(store(), log).filter((existing) => existing.id !== entry.id);
      store().set(PROJECT_INDEX_KEY, JSON.stringify([entry, ...index]));
    },
    saveProjectThumbnail(id, base64) {
      store().set(THUMBNAILS_KEY, JSON.stringify({ ...readThumbnails(store(), log), [id]: base64 }));
    },
    getProjectThumbnail(id) {
      const thumbnail = readThumbnails(store(), log)[id];
      return typeof thumbnail === 'string' ? thumbnail : undefined;
    },
    saveLastDrawingFrames(id, frames) {
      store().set(LAST_FRAMES_KEY, JSON.stringify({ projectId: id, frames: [...frames] }));
    },
  };
}
