import { getHost } from '../host/host';
import { createStorageAdapter, DEFAULT_STORAGE_INSTANCE, type StorageAdapter } from '../host/storage';
import type { KvView } from '../host/types';

/** The page host's key-value view, looked up at each call so a substituted host takes effect. */
const pageKv: KvView = {
  get: (instance, key) => getHost().kv.get(instance, key),
  keys: (instance) => getHost().kv.keys(instance),
  set: (instance, key, value) => getHost().kv.set(instance, key, value),
  remove: (instance, key) => getHost().kv.remove(instance, key),
};

const adapters = new Map<string, StorageAdapter>();

/** The settings adapter of one key-value instance (the default instance without a name). */
export function storage(instance: string = DEFAULT_STORAGE_INSTANCE): StorageAdapter {
  let adapter = adapters.get(instance);
  if (!adapter) {
    adapter = createStorageAdapter(pageKv, instance);
    adapters.set(instance, adapter);
  }
  return adapter;
}
