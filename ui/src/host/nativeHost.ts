import { createAsyncFileClient, createSyncFileClient } from './fileClient';
import { createKvView } from './kvView';
import type { Host, HostKind, InjectedHost, InvokeCommand, SecretStore } from './types';

/** Address under which the web view serves the shell's file scheme "scrivel-fs". */
export const SHELL_FS_BASE = 'scrivel-fs://localhost';
/** Name of the shell's script message handler; each message is {command, args}. */
export const SHELL_MESSAGE_HANDLER = 'scrivel';
/** Namespace of the secure items inside the platform's secret store. */
export const SECURE_STORE_INSTANCE = 'secure-store';
/** Start of the shell's answer when it refuses an address (it opens only https). */
const OPEN_EXTERNAL_REFUSED = 'refused to open ';

export interface NativeHostOptions {
  kind: HostKind;
  /** The file scheme's address, without a trailing "/". */
  fsBase: string;
  invoke: InvokeCommand;
}

interface ScriptMessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface WebkitGlobal {
  webkit?: { messageHandlers?: Record<string, ScriptMessageHandler | undefined> };
}

/** The shell's command bridge: the reply resolves the promise, a failure rejects with its text. */
export const invokeShellCommand: InvokeCommand = async (command, args = {}) => {
  const handler = (globalThis as WebkitGlobal).webkit?.messageHandlers?.[SHELL_MESSAGE_HANDLER];
  if (!handler) {
    throw new Error(`command bridge unavailable for ${command}`);
  }
  return handler.postMessage({ command, args });
};

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot === -1 ? '' : name.slice(dot + 1);
}

function createShellSecretStore(invoke: InvokeCommand): SecretStore {
  const instance = SECURE_STORE_INSTANCE;
  return {
    async isAvailable() {
      return (await invoke('secret_available')) === true;
    },
    async get(key) {
      const value = await invoke('secret_get', { instance, key });
      return typeof value === 'string' ? value : null;
    },
    async set(key, value) {
      await invoke('secret_set', { instance, key, value });
    },
    async remove(key) {
      await invoke('secret_remove', { instance, key });
    },
  };
}

export function createNativeHost(injected: InjectedHost, options: NativeHostOptions): Host {
  const { invoke } = options;
  return {
    kind: options.kind,
    paths: { document: injected.paths.document, cache: injected.paths.cache },
    fs: createSyncFileClient(options.fsBase),
    asyncFs: createAsyncFileClient(options.fsBase),
    kv: createKvView(injected.kv, invoke),
    secrets: createShellSecretStore(invoke),
    async saveFileAs(path, suggestedName) {
      const saved = await invoke('save_file_as', {
        path,
        suggestedName,
        extension: extensionOf(suggestedName),
      });
      return saved === true;
    },
    async openExternal(url) {
      try {
        await invoke('open_external', { url });
      } catch (error) {
        // A refused address stays refused: opening it another way would defeat the shell's check.
        if (errorText(error).startsWith(OPEN_EXTERNAL_REFUSED)) {
          throw error;
        }
        globalThis.open?.(url, '_blank', 'noopener');
      }
    },
    async appReady() {
      await invoke('app_ready').catch(() => undefined);
    },
    async logError(message) {
      await invoke('log_error', { message }).catch(() => undefined);
    },
    async finishSelfTest(ok, report) {
      await invoke('self_test_done', { ok, report });
    },
    totalMemoryBytes: typeof injected.totalMemoryBytes === 'number' ? injected.totalMemoryBytes : null,
    forceWebgl: injected.forceWebgl === true,
  };
}

export function createShellHost(injected: InjectedHost): Host {
  return createNativeHost(injected, {
    kind: 'native',
    fsBase: SHELL_FS_BASE,
    invoke: invokeShellCommand,
  });
}
