import { createKvView } from './kvView';
import { dirname, isInside, normalizePath } from './paths';
import type { BrowserHost, FileInfo, KvView, SavedFile, SyncFileApi } from './types';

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
  /**
   * Key-value instances kept in the page's storage across reloads. Only preferences about the
   * person belong here: an instance that points at files would outlive the in-memory files.
   */
  durableKv?: { storage: Storage; instances: readonly string[] };
}

const DURABLE_KV_PREFIX = 'scrivel.kv.';

function readDurableInstance(storage: Storage, instance: string): Record<string, string> {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(DURABLE_KV_PREFIX + instance) ?? '{}');
    if (typeof parsed !== 'object' || parsed === null) return {};
    return Object.fromEntries(
      Object.entries(parsed).filter((entry): entry is [string, string] => typeof entry[1] === 'string'),
    );
  } catch {
    // Unreadable leftovers start the instance empty rather than stopping the page.
    return {};
  }
}

/** A key-value view whose chosen instances are written through to the page's storage. */
function createDurableKv(durable: NonNullable<BrowserHostOptions['durableKv']>): KvView {
  const { storage, instances } = durable;
  const snapshot = Object.fromEntries(instances.map((instance) => [instance, readDurableInstance(storage, instance)]));
  const kv = createKvView(snapshot, null);
  function persist(instance: string): void {
    if (!instances.includes(instance)) return;
    const entries = Object.fromEntries(kv.keys(instance).map((key) => [key, kv.get(instance, key) ?? '']));
    try {
      storage.setItem(DURABLE_KV_PREFIX + instance, JSON.stringify(entries));
    } catch {
      // A full or blocked storage keeps the value for this page only, like every other setting here.
      console.warn(`[host] could not keep ${instance} across reloads`);
    }
  }
  return {
    get: kv.get,
    keys: kv.keys,
    set(instance, key, value) {
      kv.set(instance, key, value);
      persist(instance);
    },
    remove(instance, key) {
      kv.remove(instance, key);
      persist(instance);
    },
  };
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
    kv: options.durableKv ? createDurableKv(options.durableKv) : createKvView({}, null),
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
