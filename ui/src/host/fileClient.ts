import { normalizePath } from './paths';
import type { AsyncFileApi, FileInfo, SyncFileApi } from './types';

/**
 * Clients of the shell's file scheme. `base` is the scheme's address without a trailing "/";
 * every request names its operation in the address path and the normalised file path in the query.
 */

type Operation = 'info' | 'read' | 'list' | 'write' | 'mkdir' | 'remove';

const ERROR_BODY_PREVIEW = 200;
/** Makes the browser hand over a binary body as one character per byte. */
const BINARY_AS_TEXT = 'text/plain; charset=x-user-defined';

function requestUrl(base: string, operation: Operation, path: string, append: boolean): string {
  const query = `?path=${encodeURIComponent(normalizePath(path))}`;
  return `${base}/${operation}${query}${append ? '&append=1' : ''}`;
}

function statusError(operation: Operation, path: string, status: number, body: string): Error {
  return new Error(
    `${operation} ${normalizePath(path)}: HTTP ${status} ${body.slice(0, ERROR_BODY_PREVIEW)}`,
  );
}

function transportError(operation: Operation, path: string, cause: unknown): Error {
  const reason = cause instanceof Error ? cause.message : String(cause);
  return new Error(`${operation} ${normalizePath(path)}: ${reason}`, { cause });
}

function binaryTextToBytes(text: string): Uint8Array {
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    bytes[i] = text.charCodeAt(i) & 0xff;
  }
  return bytes;
}

/** The body as sent: a view over exactly the caller's bytes, never a copy. */
function requestBody(bytes: Uint8Array): Uint8Array<ArrayBuffer> {
  return bytes as Uint8Array<ArrayBuffer>;
}

export function createSyncFileClient(base: string): SyncFileApi {
  function send(
    method: 'GET' | 'POST',
    operation: Operation,
    path: string,
    options: { body?: Uint8Array; append?: boolean; binary?: boolean } = {},
  ): XMLHttpRequest {
    const xhr = new XMLHttpRequest();
    xhr.open(method, requestUrl(base, operation, path, options.append ?? false), false);
    if (options.binary) {
      xhr.overrideMimeType(BINARY_AS_TEXT);
    }
    try {
      xhr.send(options.body ? requestBody(options.body) : null);
    } catch (cause) {
      throw transportError(operation, path, cause);
    }
    return xhr;
  }

  function expectStatus(
    xhr: XMLHttpRequest,
    expected: number,
    operation: Operation,
    path: string,
    binary = false,
  ): void {
    if (xhr.status === expected) {
      return;
    }
    const body = binary
      ? new TextDecoder().decode(binaryTextToBytes(xhr.responseText))
      : xhr.responseText;
    throw statusError(operation, path, xhr.status, body);
  }

  function parseJson<T>(xhr: XMLHttpRequest, operation: Operation, path: string): T {
    try {
      return JSON.parse(xhr.responseText) as T;
    } catch (cause) {
      throw transportError(operation, path, cause);
    }
  }

  return {
    info(path: string): FileInfo {
      const xhr = send('GET', 'info', path);
      expectStatus(xhr, 200, 'info', path);
      return parseJson<FileInfo>(xhr, 'info', path);
    },
    readBytes(path: string): Uint8Array {
      const xhr = send('GET', 'read', path, { binary: true });
      expectStatus(xhr, 200, 'read', path, true);
      return binaryTextToBytes(xhr.responseText);
    },
    writeBytes(path: string, bytes: Uint8Array, append = false): void {
      const xhr = send('POST', 'write', path, { body: bytes, append });
      expectStatus(xhr, 204, 'write', path);
    },
    mkdir(path: string): void {
      expectStatus(send('POST', 'mkdir', path), 204, 'mkdir', path);
    },
    remove(path: string): void {
      expectStatus(send('POST', 'remove', path), 204, 'remove', path);
    },
    list(path: string): string[] {
      const xhr = send('GET', 'list', path);
      expectStatus(xhr, 200, 'list', path);
      return parseJson<string[]>(xhr, 'list', path);
    },
  };
}

export function createAsyncFileClient(base: string): AsyncFileApi {
  async function send(
    method: 'GET' | 'POST',
    operation: Operation,
    path: string,
    body?: Uint8Array,
  ): Promise<Response> {
    let response: Response;
    try {
      response = await fetch(requestUrl(base, operation, path, false), {
        method,
        ...(body ? { body: requestBody(body) } : {}),
      });
    } catch (cause) {
      throw transportError(operation, path, cause);
    }
    if (!response.ok) {
      const text = await response.text().catch(() => '');
      throw statusError(operation, path, response.status, text);
    }
    return response;
  }

  return {
    async readBytes(path: string): Promise<Uint8Array> {
      const response = await send('GET', 'read', path);
      return new Uint8Array(await response.arrayBuffer());
    },
    async writeBytes(path: string, bytes: Uint8Array): Promise<void> {
      await send('POST', 'write', path, bytes);
    },
  };
}
