import { createKvView } from './kvView';
import { dirname, isInside, normalizePath } from './paths';
import type { BrowserHost, FileInfo, SavedFile, SyncFileApi } from './types';

/**
 * The stand-alone host of a plain browser page: files and settings live in memory for the life of
 * the page, so the interface runs unchanged without a shell (development and previews).
 */

export const BROWSER_DOCUMENTS = '/scrivel/Documents';
export const BROWSER_CACHES = '/scrivel/Caches';
/** Long enough for the browser to start the download before the address is released. */
const DOWNLOAD_ADDRESS_LIFETIME_MS = 10_000;

export interface BrowserHostOptions {
  /** Offer saved files as browser downloads (when a document exists). */
  download: boolean;
  totalMemoryBytes: number | null;
}

function createMemoryFileSystem(files: Map<string, Uint8Array>): SyncFileApi {
  const folders = new Set<string>(['/']);

  const fs: SyncFileApi = {
    mkdir(path) {
      let folder = normalizePath(path);
      while (!folders.has(folder)) {
        folders.add(folder);
        const parent = dirname(folder);
        if (parent === folder) {
          break;
        }
        folder = parent;
      }
    },
    info(path): FileInfo {
      const normalized = normalizePath(path);
      if (files.has(normalized)) {
        return { exists: true, isDirectory: false };
      }
      const isFolder = folders.has(normalized);
      return { exists: isFolder, isDirectory: isFolder };
    },
    readBytes(path) {
      const bytes = files.get(normalizePath(path));
      if (!bytes) {
        throw new Error(`no such file: ${path}`);
      }
      // A copy, as the desktop host gives: callers transfer read bytes to the engine worker, which
      // would otherwise detach the stored file and leave it empty.
      return bytes.slice();
    },
    writeBytes(path, bytes, append = false) {
      const normalized = normalizePath(path);
      if (folders.has(normalized)) {
        throw new Error(`is a directory: ${path}`);
      }
      fs.mkdir(dirname(normalized));
      const existing = append ? files.get(normalized) : undefined;
      if (existing) {
        const joined = new Uint8Array(existing.length + bytes.length);
        joined.set(existing);
        joined.set(bytes, existing.length);
        files.set(normalized, joined);
      } else {
        files.set(normalized, bytes.slice());
      }
    },
    remove(path) {
      const normalized = normalizePath(path);
      for (const file of [...files.keys()]) {
        if (isInside(file, normalized)) {
          files.delete(file);
        }
      }
      for (const folder of [...folders]) {
        if (folder !== '/' && isInside(folder, normalized)) {
          folders.delete(folder);
        }
      }
    },
    list(path) {
      const normalized = normalizePath(path);
      const names = new Set<string>();
      for (const entry of [...files.keys(), ...folders]) {
        if (entry !== normalized && dirname(entry) === normalized) {
          names.add(entry.slice(entry.lastIndexOf('/') + 1));
        }
      }
      return [...names].sort();
    },
  };
  return fs;
}

function offerDownload(bytes: Uint8Array, name: string, mimeType: string): void {
  const address = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mimeType }));
  const link = document.createElement('a');
  link.href = address;
  link.download = name;
  link.rel = 'noopener';
  link.click();
  setTimeout(() => URL.revokeObjectURL(address), DOWNLOAD_ADDRESS_LIFETIME_MS);
}

export function createBrowserHost(options: BrowserHostOptions): BrowserHost {
  const files = new Map<string, Uint8Array>();
  const savedFiles: SavedFile[] = [];
  const fs = createMemoryFileSystem(files);
  fs.mkdir(BROWSER_DOCUMENTS);
  fs.mkdir(BROWSER_CACHES);

  return {
    kind: 'browser',
    paths: { document: BROWSER_DOCUMENTS, cache: BROWSER_CACHES },
    fs,
    asyncFs: {
      readBytes: async (path) => fs.readBytes(path),
      writeBytes: async (path, bytes) => fs.writeBytes(path, bytes),
    },
    kv: createKvView({}, null),
    secrets: null,
    files,
    savedFiles,
    async saveFileAs(path, name, mimeType) {
      // Reading first means a missing file is reported instead of being recorded as saved.
      const bytes = fs.readBytes(path);
      savedFiles.push({ path: normalizePath(path), name, mimeType });
      if (options.download && typeof document !== 'undefined') {
        offerDownload(bytes, name, mimeType);
      }
      return true;
    },
    async openExternal(url) {
      globalThis.open?.(url, '_blank', 'noopener');
    },
    async appReady() {},
    async logError(message) {
      console.error(message);
    },
    async finishSelfTest(ok, report) {
      console.log(`self-test ${ok ? 'passed' : 'failed'}\n${report}`);
    },
    totalMemoryBytes: options.totalMemoryBytes,
    forceWebgl: false,
  };
}
