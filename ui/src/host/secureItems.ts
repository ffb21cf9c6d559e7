import type { SecretStore } from './types';

/**
 * Protected credential items. They go only to the platform's secret store through the host, never
 * into the key-value store; where there is no such store the adapter says it is unavailable and
 * every access fails with a clear error instead of falling back to clear text.
 */

/** Accepted for compatibility with callers written for mobile keychains; has no effect here. */
export type SecureItemOptions = Record<string, unknown>;

export interface SecureItemAdapter {
  getItem(key: string, options?: SecureItemOptions): string | null;
  getItemAsync(key: string, options?: SecureItemOptions): Promise<string | null>;
  setItem(key: string, value: string, options?: SecureItemOptions): void;
  setItemAsync(key: string, value: string, options?: SecureItemOptions): Promise<void>;
  deleteItemAsync(key: string, options?: SecureItemOptions): Promise<void>;
  isAvailableAsync(): Promise<boolean>;
}

export const SECURE_STORAGE_UNAVAILABLE = 'secure storage is unavailable';
/** The secret store answers only asynchronously; a synchronous answer would have to be invented. */
export const SECURE_STORAGE_SYNC_UNSUPPORTED =
  'secure items are only reachable asynchronously: use getItemAsync / setItemAsync';

export function createSecureItemAdapter(secrets: SecretStore | null): SecureItemAdapter {
  function store(): SecretStore {
    if (!secrets) {
      throw new Error(SECURE_STORAGE_UNAVAILABLE);
    }
    return secrets;
  }

  return {
    getItem() {
      throw new Error(SECURE_STORAGE_SYNC_UNSUPPORTED);
    },
    async getItemAsync(key) {
      return store().get(key);
    },
    setItem() {
      throw new Error(SECURE_STORAGE_SYNC_UNSUPPORTED);
    },
    async setItemAsync(key, value) {
      await store().set(key, value);
    },
    async deleteItemAsync(key) {
      await store().remove(key);
    },
    async isAvailableAsync() {
      if (!secrets) {
        return false;
      }
      try {
        return await secrets.isAvailable();
      } catch {
        return false;
      }
    },
  };
}
