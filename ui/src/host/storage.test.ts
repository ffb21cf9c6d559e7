import { describe, expect, it, vi } from 'vitest';
import { createKvView } from './kvView';
import { createStorageAdapter, DEFAULT_STORAGE_INSTANCE } from './storage';

/** Each test uses its own instance names: listeners are shared page-wide per instance. */
function adapterPair(instance: string) {
  const kv = createKvView({}, null);
  return { kv, storage: createStorageAdapter(kv, instance) };
}

describe('storage adapter values', () => {
  it('stores everything as text in its own instance', () => {
    const { kv, storage } = adapterPair('values');
    storage.set('n', 42.5);
    storage.set('flag', true);
    storage.set('text', 'héllo ✓');
    storage.set('bytes', new TextEncoder().encode('päd'));
    storage.set('buffer', new TextEncoder().encode('ab').buffer);
    expect(kv.get('values', 'n')).toBe('42.5');
    expect(kv.get('values', 'flag')).toBe('true');
    expect(kv.get('values', 'bytes')).toBe('päd');
    expect(kv.get('values', 'buffer')).toBe('ab');
    expect(storage.getString('text')).toBe('héllo ✓');
    expect(storage.getBuffer('text')).toEqual(new TextEncoder().encode('héllo ✓'));
    expect(storage.getAllKeys()).toEqual(['n', 'flag', 'text', 'bytes', 'buffer']);
    expect(kv.keys(DEFAULT_STORAGE_INSTANCE)).toEqual([]);
  });

  it('refuses an empty key', () => {
    const { storage } = adapterPair('empty-key');
    expect(() => storage.set('', 'x')).toThrow('Cannot set a value for an empty key!');
    expect(storage.getAllKeys()).toEqual([]);
  });

  it.each<[string, boolean | undefined]>([
    ['true', true],
    ['TRUE', false],
    ['1', false],
    ['false', false],
    ['', false],
  ])('getBoolean of %j is %s', (text, expected) => {
    const { storage } = adapterPair('booleans');
    storage.set('k', text);
    expect(storage.getBoolean('k')).toBe(expected);
  });

  it.each<[string, number | undefined]>([
    ['12', 12],
    ['-0.5', -0.5],
    ['1e3', 1000],
    [' 7 ', 7],
    ['abc', undefined],
    ['', undefined],
  ])('getNumber of %j is %s', (text, expected) => {
    const { storage } = adapterPair('numbers');
    storage.set('k', text);
    expect(storage.getNumber('k')).toBe(expected);
  });

  it('answers undefined for every typed getter of a missing key', () => {
    const { storage } = adapterPair('missing');
    expect([
      storage.getString('k'),
      storage.getNumber('k'),
      storage.getBoolean('k'),
      storage.getBuffer('k'),
      storage.contains('k'),
    ]).toEqual([undefined, undefined, undefined, undefined, false]);
  });

  it('measures size as the total length of the values and clears them all', () => {
    const { storage } = adapterPair('sizes');
    storage.set('a', 'abc');
    storage.set('b', 'de');
    expect(storage.size).toBe(5);
    storage.clearAll();
    expect(storage.size).toBe(0);
    expect(storage.getAllKeys()).toEqual([]);
  });

  it('imports every text value from another adapter', () => {
    const { kv, storage: source } = adapterPair('import-from');
    source.set('a', '1');
    source.set('b', 'two');
    const target = createStorageAdapter(kv, 'import-to');
    target.set('a', 'old');
    expect(target.importAllFrom(source)).toBe(2);
    expect([target.getString('a'), target.getString('b')]).toEqual(['1', 'two']);
  });

  it('does not support re-encryption', () => {
    const { storage } = adapterPair('recrypt');
    expect(() => storage.recrypt(undefined)).toThrow('`recrypt(..)` is not supported on desktop');
  });
});

describe('storage adapter listeners', () => {
  it('tells listeners of the same instance about sets and real removals only', () => {
    const kv = createKvView({}, null);
    const first = createStorageAdapter(kv, 'listened');
    const second = createStorageAdapter(kv, 'listened');
    const other = createStorageAdapter(kv, 'elsewhere');
    const heard = vi.fn();
    const handle = second.addOnValueChangedListener(heard);

    first.set('a', '1');
    other.set('a', '1');
    expect(first.remove('a')).toBe(true);
    expect(first.remove('a')).toBe(false);
    expect(heard.mock.calls).toEqual([['a'], ['a']]);

    handle.remove();
    first.set('b', '2');
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it('notifies for each key cleared', () => {
    const { storage } = adapterPair('cleared');
    storage.set('x', '1');
    storage.set('y', '2');
    const heard = vi.fn();
    storage.addOnValueChangedListener(heard);
    storage.clearAll();
    expect(heard.mock.calls).toEqual([['x'], ['y']]);
  });

  it('lets a listener remove itself while being called', () => {
    const { storage } = adapterPair('self-removing');
    const later = vi.fn();
    const handle = storage.addOnValueChangedListener(() => handle.remove());
    storage.addOnValueChangedListener(later);
    storage.set('k', 'v');
    storage.set('k', 'w');
    expect(later).toHaveBeenCalledTimes(2);
  });
});
