import type { InvokeCommand, KvView } from './types';

type Snapshot = Record<string, Record<string, string>>;

function copySnapshot(snapshot: unknown): Map<string, Map<string, string>> {
  const copy = new Map<string, Map<string, string>>();
  if (typeof snapshot !== 'object' || snapshot === null) {
    return copy;
  }
  for (const [instance, entries] of Object.entries(snapshot)) {
    if (typeof entries !== 'object' || entries === null) {
      continue;
    }
    const values = new Map<string, string>();
    for (const [key, value] of Object.entries(entries as Record<string, unknown>)) {
      if (typeof value === 'string') {
        values.set(key, value);
      }
    }
    copy.set(instance, values);
  }
  return copy;
}

/**
 * The interface's own copy of the key-value store. Reads never wait for the shell: the copy starts
 * from the start-up snapshot and every change is applied locally first, then sent to the shell
 * (when `invoke` is given) without waiting. A failed send only warns; the local change stays.
 */
export function createKvView(snapshot: Snapshot, invoke: InvokeCommand | null): KvView {
  const data = copySnapshot(snapshot);

  function send(command: 'kv_set' | 'kv_remove', key: string, args: Record<string, string>): void {
    if (!invoke) {
      return;
    }
    invoke(command, args).catch(() => {
      console.warn(`[host] ${command} ${key} failed`);
    });
  }

  return {
    get(instance, key) {
      return data.get(instance)?.get(key);
    },
    keys(instance) {
      return [...(data.get(instance)?.keys() ?? [])];
    },
    set(instance, key, value) {
      let values = data.get(instance);
      if (!values) {
        values = new Map();
        data.set(instance, values);
      }
      values.set(key, value);
      send('kv_set', key, { instance, key, value });
    },
    remove(instance, key) {
      data.get(instance)?.delete(key);
      send('kv_remove', key, { instance, key });
    },
  };
}
