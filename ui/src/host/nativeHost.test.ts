import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createNativeHost } from './nativeHost';
import type { Host, InjectedHost, InvokeCommand } from './types';

const BASE = 'scrivel-fs://localhost';

interface FakeResponse {
  status: number;
  /** Body bytes; for text bodies the UTF-8 encoding of the text. */
  body: Uint8Array;
}

interface SentRequest {
  method: string;
  url: string;
  synchronous: boolean;
  mimeOverride: string | undefined;
  body: Uint8Array | null;
}

const utf8 = (text: string) => new TextEncoder().encode(text);
const respond = (status: number, body: string | Uint8Array = ''): FakeResponse => ({
  status,
  body: typeof body === 'string' ? utf8(body) : body,
});

/** Decodes a body the way a browser does for text, or one char per byte for "x-user-defined". */
function bodyAsText(body: Uint8Array, mimeOverride: string | undefined): string {
  if (mimeOverride === 'text/plain; charset=x-user-defined') {
    // Bytes from 0x80 map into a private-use block; only the low 8 bits carry the byte.
    return Array.from(body, (b) => String.fromCharCode(b < 0x80 ? b : 0xf700 + b)).join('');
  }
  return new TextDecoder().decode(body);
}

let requests: SentRequest[];
let nextResponse: (request: SentRequest) => FakeResponse;

class FakeXhr {
  status = 0;
  responseText = '';
  private request: SentRequest | undefined;

  open(method: string, url: string, async: boolean): void {
    this.request = { method, url, synchronous: !async, mimeOverride: undefined, body: null };
  }

  overrideMimeType(mime: string): void {
    this.request!.mimeOverride = mime;
  }

  send(body: Uint8Array | null): void {
    const request = { ...this.request!, body };
    requests.push(request);
    const response = nextResponse(request);
    this.status = response.status;
    this.responseText = bodyAsText(response.body, request.mimeOverride);
  }
}

async function fakeFetch(url: string, init: RequestInit): Promise<Response> {
  const request: SentRequest = {
    method: init.method ?? 'GET',
    url,
    synchronous: false,
    mimeOverride: undefined,
    body: (init.body as Uint8Array | undefined) ?? null,
  };
  requests.push(request);
  const response = nextResponse(request);
  return new Response(response.status === 204 ? null : (response.body as Uint8Array<ArrayBuffer>), {
    status: response.status,
  });
}

const injected: InjectedHost = {
  paths: { document: 'C:/Users/me/AppData/Roaming/app/Documents', cache: 'C:/Users/me/Caches' },
  kv: { default: { 'tips-v1': 'true' }, i18n: { 'app-language': 'fr' } },
  selfTest: false,
  build: { version: '1.0.0', number: '9' },
};

function makeHost(invoke: InvokeCommand = async () => undefined): Host {
  return createNativeHost(injected, { kind: 'native', fsBase: BASE, invoke });
}

beforeEach(() => {
  requests = [];
  nextResponse = () => respond(200, '{}');
  vi.stubGlobal('XMLHttpRequest', FakeXhr);
  vi.stubGlobal('fetch', vi.fn(fakeFetch));
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('native host synchronous file client', () => {
  it('sends blocking requests to the operation address with the normalised, encoded path', () => {
    nextResponse = () => respond(200, '{"exists":true,"isDirectory":true}');
    const host = makeHost();
    expect(host.fs.info('C:\\Users\\me\\Caches\\a b&c/')).toEqual({ exists: true, isDirectory: true });
    expect(requests).toEqual([
      {
        method: 'GET',
        url: `${BASE}/info?path=${encodeURIComponent('C:/Users/me/Caches/a b&c')}`,
        synchronous: true,
        mimeOverride: undefined,
        body: null,
      },
    ]);
  });

  it('reads every byte value unchanged through the x-user-defined text transfer', () => {
    const all = Uint8Array.from({ length: 256 }, (_, i) => i);
    nextResponse = () => respond(200, all);
    const bytes = makeHost().fs.readBytes('/docs/a.bin');
    expect(requests[0]?.mimeOverride).toBe('text/plain; charset=x-user-defined');
    expect(requests[0]?.url).toBe(`${BASE}/read?path=%2Fdocs%2Fa.bin`);
    expect(bytes).toEqual(all);
  });

  it('posts writes with the bytes as body, marking appends', () => {
    nextResponse = () => respond(204);
    const host = makeHost();
    const data = new Uint8Array([0, 13, 10, 255]);
    host.fs.writeBytes('/docs/x.bin', data);
    host.fs.writeBytes('/docs/x.bin', data, true);
    host.fs.mkdir('/docs/sub');
    host.fs.remove('/docs/sub');
    expect(requests.map((r) => [r.method, r.url])).toEqual([
      ['POST', `${BASE}/write?path=%2Fdocs%2Fx.bin`],
      ['POST', `${BASE}/write?path=%2Fdocs%2Fx.bin&append=1`],
      ['POST', `${BASE}/mkdir?path=%2Fdocs%2Fsub`],
      ['POST', `${BASE}/remove?path=%2Fdocs%2Fsub`],
    ]);
    expect(requests[0]?.body).toBe(data);
  });

  it('lists folder entries from the JSON answer', () => {
    nextResponse = () => respond(200, '["a","b","c"]');
    expect(makeHost().fs.list('/docs')).toEqual(['a', 'b', 'c']);
  });

  const longBody = `{"error":"${'x'.repeat(300)}"}`;
  it.each<[string, (host: Host) => unknown, FakeResponse, string]>([
    [
      'read of a missing file',
      (h) => h.fs.readBytes('/docs/a'),
      respond(404, '{"error":"not found"}'),
      'read /docs/a: HTTP 404 {"error":"not found"}',
    ],
    [
      'refused path',
      (h) => h.fs.info('/etc'),
      respond(403, '{"error":"path outside the app directories"}'),
      'info /etc: HTTP 403 {"error":"path outside the app directories"}',
    ],
    [
      'list of a missing folder',
      (h) => h.fs.list('/docs/none'),
      respond(500, '{"error":"No such file"}'),
      'list /docs/none: HTTP 500 {"error":"No such file"}',
    ],
    [
      'write answered 200 instead of 204',
      (h) => h.fs.writeBytes('/docs/a', new Uint8Array(1)),
      respond(200, ''),
      'write /docs/a: HTTP 200 ',
    ],
    [
      'mkdir failure',
      (h) => h.fs.mkdir('/docs/a'),
      respond(500, '{"error":"Permission denied"}'),
      'mkdir /docs/a: HTTP 500 {"error":"Permission denied"}',
    ],
    [
      'remove failure',
      (h) => h.fs.remove('/docs/a'),
      respond(500, '{"error":"busy"}'),
      'remove /docs/a: HTTP 500 {"error":"busy"}',
    ],
    [
      'long error body',
      (h) => h.fs.remove('/docs/a'),
      respond(500, longBody),
      `remove /docs/a: HTTP 500 ${longBody.slice(0, 200)}`,
    ],
    [
      'non-ASCII error text of a binary read',
      (h) => h.fs.readBytes('/docs/a'),
      respond(500, '{"error":"Zugriff verweigert ✓"}'),
      'read /docs/a: HTTP 500 {"error":"Zugriff verweigert ✓"}',
    ],
  ])('throws on %s', (_name, call, response, message) => {
    nextResponse = () => response;
    expect(() => call(makeHost())).toThrow(new Error(message));
  });

  it('turns a failed transport into an error naming the operation and path', () => {
    nextResponse = () => {
      throw new Error('NetworkError');
    };
    expect(() => makeHost().fs.info('/docs/a')).toThrow('info /docs/a: NetworkError');
  });
});

describe('native host asynchronous file client', () => {
  it('reads bytes on any 2xx status and writes without appending', async () => {
    const data = new Uint8Array([0, 128, 255]);
    nextResponse = (request) => (request.method === 'GET' ? respond(200, data) : respond(204));
    const host = makeHost();
    await expect(host.asyncFs.readBytes('/docs/big.bin')).resolves.toEqual(data);
    await host.asyncFs.writeBytes('/docs/big.bin', data);
    expect(requests.map((r) => [r.method, r.url, r.synchronous])).toEqual([
      ['GET', `${BASE}/read?path=%2Fdocs%2Fbig.bin`, false],
      ['POST', `${BASE}/write?path=%2Fdocs%2Fbig.bin`, false],
    ]);
    expect(requests[1]?.body).toBe(data);
  });

  it('throws with the status and the start of the body otherwise', async () => {
    const host = makeHost();
    nextResponse = () => respond(404, '{"error":"not found"}');
    await expect(host.asyncFs.readBytes('/docs/a')).rejects.toThrow(
      'read /docs/a: HTTP 404 {"error":"not found"}',
    );
    nextResponse = () => respond(500, 'y'.repeat(250));
    await expect(host.asyncFs.writeBytes('/docs/a', new Uint8Array(1))).rejects.toThrow(
      new Error(`write /docs/a: HTTP 500 ${'y'.repeat(200)}`),
    );
  });
});

describe('native host key-value view', () => {
  it('reads from the start-up snapshot and changes the local copy before the shell answers', async () => {
    const invoke = vi.fn<InvokeCommand>(() => new Promise(() => {}));
    const host = makeHost(invoke);
    expect(host.kv.get('i18n', 'app-language')).toBe('fr');
    expect(host.kv.keys('default')).toEqual(['tips-v1']);
    host.kv.set('default', 'project-index', '[]');
    host.kv.remove('default', 'tips-v1');
    expect(host.kv.keys('default')).toEqual(['project-index']);
    expect(invoke.mock.calls).toEqual([
      ['kv_set', { instance: 'default', key: 'project-index', value: '[]' }],
      ['kv_remove', { instance: 'default', key: 'tips-v1' }],
    ]);
  });

  it('only warns when the shell fails a change, and keeps the change', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const host = makeHost(async () => {
      throw new Error('bridge down');
    });
    host.kv.set('default', 'a', '1');
    host.kv.remove('default', 'b');
    await vi.waitFor(() => expect(warn).toHaveBeenCalledTimes(2));
    expect(warn.mock.calls).toEqual([['[host] kv_set a failed'], ['[host] kv_remove b failed']]);
    expect(host.kv.get('default', 'a')).toBe('1');
  });
});

describe('native host commands', () => {
  it.each([
    ['Scrivel_20260101_120000.gif', 'gif'],
    ['clip.final.mp4', 'mp4'],
    ['no-extension', ''],
  ])('saveFileAs(%j) asks with extension %j', async (name, extension) => {
    const invoke = vi.fn<InvokeCommand>(async () => true);
    await expect(makeHost(invoke).saveFileAs('/cache/out', name, 'image/gif')).resolves.toBe(true);
    expect(invoke).toHaveBeenCalledWith('save_file_as', {
      path: '/cache/out',
      suggestedName: name,
      extension,
    });
  });

  it('saveFileAs answers false when the user cancels and rejects on a shell error', async () => {
    await expect(makeHost(async () => false).saveFileAs('/c/a.png', 'a.png', '')).resolves.toBe(false);
    const failing = makeHost(async () => {
      throw new Error('path outside the app directories');
    });
    await expect(failing.saveFileAs('/etc/a', 'a', '')).rejects.toThrow(
      'path outside the app directories',
    );
  });

  it('appReady and logError never reject', async () => {
    const invoke = vi.fn<InvokeCommand>(async () => {
      throw new Error('down');
    });
    const host = makeHost(invoke);
    await expect(host.appReady()).resolves.toBeUndefined();
    await expect(host.logError('boom')).resolves.toBeUndefined();
    expect(invoke.mock.calls).toEqual([['app_ready'], ['log_error', { message: 'boom' }]]);
  });

  it('openExternal falls back to a new window only when the shell failed, not when it refused', async () => {
    const open = vi.fn();
    vi.stubGlobal('open', open);
    await makeHost(async () => undefined).openExternal('https://example.org');
    expect(open).not.toHaveBeenCalled();

    const broken = makeHost(async () => {
      throw new Error('no browser configured');
    });
    await broken.openExternal('https://example.org');
    expect(open).toHaveBeenCalledWith('https://example.org', '_blank', 'noopener');

    open.mockClear();
    const refusing = makeHost(async () => {
      throw new Error('refused to open javascript:alert(1): https only');
    });
    await expect(refusing.openExternal('javascript:alert(1)')).rejects.toThrow('https only');
    expect(open).not.toHaveBeenCalled();
  });

  it('finishSelfTest hands the verdict to the shell', async () => {
    const invoke = vi.fn<InvokeCommand>(async () => undefined);
    await makeHost(invoke).finishSelfTest(false, '{"ok":false}');
    expect(invoke).toHaveBeenCalledWith('self_test_done', { ok: false, report: '{"ok":false}' });
  });

  it('takes memory size and WebGL forcing from the injected object, null and false by default', () => {
    const host = makeHost();
    expect([host.kind, host.totalMemoryBytes, host.forceWebgl]).toEqual(['native', null, false]);
    const forced = createNativeHost(
      { ...injected, totalMemoryBytes: 8 * 2 ** 30, forceWebgl: true },
      { kind: 'native', fsBase: BASE, invoke: async () => undefined },
    );
    expect([forced.totalMemoryBytes, forced.forceWebgl]).toEqual([8 * 2 ** 30, true]);
    expect(forced.paths).toEqual(injected.paths);
  });
});
