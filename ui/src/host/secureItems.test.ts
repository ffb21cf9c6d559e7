import { describe, expect, it, vi } from 'vitest';
import { createBrowserHost } from './browserHost';
import { createNativeHost, SECURE_STORE_INSTANCE } from './nativeHost';
import {
  createSecureItemAdapter,
  SECURE_STORAGE_SYNC_UNSUPPORTED,
  SECURE_STORAGE_UNAVAILABLE,
} from './secureItems';
import type { InjectedHost, InvokeCommand } from './types';

const injected: InjectedHost = {
  paths: { document: '/d', cache: '/c' },
  kv: {},
  selfTest: false,
};

/** A shell whose secret store keeps items in a map, recording every command. */
function shellWithSecretStore() {
  const secrets = new Map<string, string>();
  const invoke = vi.fn<InvokeCommand>(async (command, args = {}) => {
    const key = String(args.key);
    switch (command) {
      case 'secret_available':
        return true;
      case 'secret_get':
        return secrets.get(key) ?? null;
      case 'secret_set':
        secrets.set(key, String(args.value));
        return undefined;
      case 'secret_remove':
        secrets.delete(key);
        return undefined;
      default:
        return undefined;
    }
  });
  const host = createNativeHost(injected, { kind: 'native', fsBase: 'scrivel-fs://localhost', invoke });
  return { host, invoke, secrets };
}

describe('secure-item adapter on the desktop', () => {
  it('keeps items in the secret store and never in the key-value store', async () => {
    const { host, invoke, secrets } = shellWithSecretStore();
    const items = createSecureItemAdapter(host.secrets);
    await expect(items.isAvailableAsync()).resolves.toBe(true);
    await items.setItemAsync('token', 's3cret', { keychainAccessible: 1 });
    await expect(items.getItemAsync('token')).resolves.toBe('s3cret');
    await items.deleteItemAsync('token');
    await expect(items.getItemAsync('token')).resolves.toBeNull();

    expect(secrets.size).toBe(0);
    expect(invoke).toHaveBeenCalledWith('secret_set', {
      instance: SECURE_STORE_INSTANCE,
      key: 'token',
      value: 's3cret',
    });
    expect(invoke.mock.calls.some(([command]) => command.startsWith('kv_'))).toBe(false);
    expect(host.kv.keys(SECURE_STORE_INSTANCE)).toEqual([]);
  });

  it('reports itself unavailable when the shell has no secret service', async () => {
    const host = createNativeHost(injected, {
      kind: 'native',
      fsBase: 'scrivel-fs://localhost',
      invoke: async (command) => {
        throw new Error(`no secret service for ${command}`);
      },
    });
    const items = createSecureItemAdapter(host.secrets);
    await expect(items.isAvailableAsync()).resolves.toBe(false);
    await expect(items.setItemAsync('token', 'x')).rejects.toThrow('no secret service');
  });

  it('refuses synchronous access instead of inventing an answer', () => {
    const items = createSecureItemAdapter(shellWithSecretStore().host.secrets);
    expect(() => items.getItem('token')).toThrow(SECURE_STORAGE_SYNC_UNSUPPORTED);
    expect(() => items.setItem('token', 'x')).toThrow(SECURE_STORAGE_SYNC_UNSUPPORTED);
  });
});

describe('secure-item adapter outside the desktop', () => {
  it('is unavailable and stores nothing anywhere', async () => {
    const host = createBrowserHost({ download: false, totalMemoryBytes: null });
    const items = createSecureItemAdapter(host.secrets);
    await expect(items.isAvailableAsync()).resolves.toBe(false);
    await expect(items.setItemAsync('token', 'x')).rejects.toThrow(SECURE_STORAGE_UNAVAILABLE);
    await expect(items.getItemAsync('token')).rejects.toThrow(SECURE_STORAGE_UNAVAILABLE);
    await expect(items.deleteItemAsync('token')).rejects.toThrow(SECURE_STORAGE_UNAVAILABLE);
    expect(host.kv.keys(SECURE_STORE_INSTANCE)).toEqual([]);
    expect(host.files.size).toBe(0);
  });
});
