/** The host: everything the interface needs from outside the web page, behind one object. */

export interface FileInfo {
  exists: boolean;
  isDirectory: boolean;
}

/** Blocking file operations, for small files and metadata. */
export interface SyncFileApi {
  info(path: string): FileInfo;
  readBytes(path: string): Uint8Array;
  writeBytes(path: string, bytes: Uint8Array, append?: boolean): void;
  mkdir(path: string): void;
  remove(path: string): void;
  list(path: string): string[];
}

/** Non-blocking transfers, for large files. */
export interface AsyncFileApi {
  readBytes(path: string): Promise<Uint8Array>;
  writeBytes(path: string, bytes: Uint8Array): Promise<void>;
}

/** Synchronous view of the host's key-value store: instance (namespace) → key → text. */
export interface KvView {
  get(instance: string, key: string): string | undefined;
  keys(instance: string): string[];
  set(instance: string, key: string, value: string): void;
  remove(instance: string, key: string): void;
}

/** The platform's protected credential store; never the key-value store. */
export interface SecretStore {
  isAvailable(): Promise<boolean>;
  get(key: string): Promise<string | null>;
  set(key: string, value: string): Promise<void>;
  remove(key: string): Promise<void>;
}

export interface HostPaths {
  document: string;
  cache: string;
}

export type HostKind = 'native' | 'browser';

export interface Host {
  kind: HostKind;
  paths: HostPaths;
  fs: SyncFileApi;
  asyncFs: AsyncFileApi;
  kv: KvView;
  /** Null where the platform offers no protected store. */
  secrets: SecretStore | null;
  saveFileAs(path: string, suggestedName: string, mimeType: string): Promise<boolean>;
  openExternal(url: string): Promise<void>;
  appReady(): Promise<void>;
  logError(message: string): Promise<void>;
  finishSelfTest(ok: boolean, report: string): Promise<void>;
  totalMemoryBytes: number | null;
  forceWebgl: boolean;
}

export interface SavedFile {
  path: string;
  name: string;
  mimeType: string;
}

/** The stand-alone in-memory host of a plain browser page. */
export interface BrowserHost extends Host {
  kind: 'browser';
  files: Map<string, Uint8Array>;
  savedFiles: SavedFile[];
}

export interface BuildRecord {
  version: string;
  number?: string;
  sha?: string;
  date?: string;
}

/** The object the desktop shell injects as `window.__SCRIVEL_HOST__` before any page script. */
export interface InjectedHost {
  paths: HostPaths;
  kv: Record<string, Record<string, string>>;
  selfTest: boolean;
  build?: BuildRecord;
  totalMemoryBytes?: number | null;
  forceWebgl?: boolean;
}

/** Calls a named shell command with an argument object; resolves with its result. */
export type InvokeCommand = (command: string, args?: Record<string, unknown>) => Promise<unknown>;
