import type { KvView } from './types';

/**
 * The interface's settings object over one key-value instance. Values are stored as text; the
 * typed getters interpret that text on the way out.
 */

/** Instance used when no name is given. Stored data is keyed by it: never rename it. */
export const DEFAULT_STORAGE_INSTANCE = 'default';

export type StorageValue = string | number | boolean | ArrayBuffer | ArrayBufferView;
export type ValueChangedListener = (key: string) => void;

export interface ListenerHandle {
  remove(): void;
}

export interface StorageAdapter {
  readonly instance: string;
  set(key: string, value: StorageValue): void;
  getString(key: string): string | undefined;
  getNumber(key: string): number | undefined;
  getBoolean(key: string): boolean | undefined;
  getBuffer(key: string): Uint8Array | undefined;
  contains(key: string): boolean;
  remove(key: string): boolean;
  getAllKeys(): string[];
  clearAll(): void;
  readonly size: number;
  addOnValueChangedListener(listener: ValueChangedListener): ListenerHandle;
  importAllFrom(other: StorageAdapter): number;
  recrypt(key: string | undefined): never;
  trim(): void;
  dispose(): void;
}

/** Listeners live per instance name for the whole page, so adapters of one instance share them. */
const listenersByInstance = new Map<string, Set<ValueChangedListener>>();

function notify(instance: string, key: string): void {
  const listeners = listenersByInstance.get(instance);
  if (!listeners) {
    return;
  }
  for (const listener of [...listeners]) {
    listener(key);
  }
}

function valueToText(value: StorageValue): string {
  if (value instanceof ArrayBuffer) {
    return new TextDecoder().decode(value);
  }
  if (ArrayBuffer.isView(value)) {
    return new TextDecoder().decode(value);
  }
  return String(value);
}

export function createStorageAdapter(kv: KvView, instance = DEFAULT_STORAGE_INSTANCE): StorageAdapter {
  const adapter: StorageAdapter = {
    instance,
    set(key, value) {
      if (key === '') {
        throw new Error('Cannot set a value for an empty key!');
      }
      kv.set(instance, key, valueToText(value));
      notify(instance, key);
    },
    getString(key) {
      return kv.get(instance, key);
    },
    getNumber(key) {
      const text = kv.get(instance, key);
      if (text === undefined || text.trim() === '') {
        return undefined;
      }
      const number = Number(text);
      return Number.isNaN(number) ? undefined : number;
    },
    getBoolean(key) {
      const text = kv.get(instance, key);
      return text === undefined ? undefined : text === 'true';
    },
    getBuffer(key) {
      const text = kv.get(instance, key);
      return text === undefined ? undefined : new TextEncoder().encode(text);
    },
    contains(key) {
      return kv.get(instance, key) !== undefined;
    },
    remove(key) {
      if (kv.get(instance, key) === undefined) {
        return false;
      }
      kv.remove(instance, key);
      notify(instance, key);
      return true;
    },
    getAllKeys() {
      return kv.keys(instance);
    },
    clearAll() {
      for (const key of kv.keys(instance)) {
        adapter.remove(key);
      }
    },
    get size() {
      return kv.keys(instance).reduce((total, key) => total + (kv.get(instance, key)?.length ?? 0), 0);
    },
    addOnValueChangedListener(listener) {
      const listeners = listenersByInstance.get(instance) ?? new Set<ValueChangedListener>();
      listenersByInstance.set(instance, listeners);
      listeners.add(listener);
      return { remove: () => listeners.delete(listener) };
    },
    importAllFrom(other) {
      let copied = 0;
      for (const key of other.getAllKeys()) {
        const value = other.getString(key);
        if (value !== undefined) {
          adapter.set(key, value);
          copied++;
        }
      }
      return copied;
    },
    recrypt() {
      throw new Error('`recrypt(..)` is not supported on desktop');
    },
    trim() {},
    dispose() {},
  };
  return adapter;
}
