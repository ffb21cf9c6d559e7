import { describe, expect, it } from 'vitest';
import { createBrowserHost } from '../host/browserHost';
import { setHost } from '../host/host';
import { storage } from './kv';

describe('storage', () => {
  it('gives one adapter per instance over the current page host', () => {
    expect(storage()).toBe(storage('default'));
    expect(storage('i18n')).not.toBe(storage());

    const first = createBrowserHost({ download: false, totalMemoryBytes: null });
    setHost(first);
    storage('i18n').set('app-language', 'fr');
    expect(first.kv.get('i18n', 'app-language')).toBe('fr');

    const second = createBrowserHost({ download: false, totalMemoryBytes: null });
    setHost(second);
    expect(storage('i18n').getString('app-language')).toBeUndefined();
  });
});
