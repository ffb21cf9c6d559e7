import { describe, expect, it } from 'vitest';
import { basename, dirname, fileUri, isInside, joinPath, normalizePath } from './paths';

describe('normalizePath', () => {
  it.each([
    ['/a/b', '/a/b'],
    ['/a//b///c/', '/a/b/c'],
    ['/', '/'],
    ['//', '/'],
    ['', ''],
    ['a/b/', 'a/b'],
    ['C:\\Users\\me\\Scrivel', 'C:/Users/me/Scrivel'],
    ['/C:/Users/me', 'C:/Users/me'],
    ['C:', 'C:/'],
    ['/C:', 'C:/'],
    ['C:/', 'C:/'],
    ['C:\\', 'C:/'],
    ['C:x', 'C:x'],
    ['file:///home/me/a.png', '/home/me/a.png'],
    ['file:///C:/Users/me/a.png', 'C:/Users/me/a.png'],
    ['/home/me/file://x', '/home/me/file:/x'],
  ])('%j → %j', (input, expected) => {
    expect(normalizePath(input)).toBe(expected);
  });
});

describe('joinPath', () => {
  it.each([
    [['/a', 'b', 'c.bin'], '/a/b/c.bin'],
    [['/a/', '/b/', 'c/'], '/a/b/c'],
    [['C:\\docs', 'projects'], 'C:/docs/projects'],
    [['/a'], '/a'],
  ])('%j → %j', (parts, expected) => {
    const [first, ...rest] = parts as [string, ...string[]];
    expect(joinPath(first, ...rest)).toBe(expected);
  });
});

describe('dirname and basename', () => {
  it.each([
    ['/a/b/c.bin', '/a/b', 'c.bin'],
    ['/a', '/', 'a'],
    ['/', '/', ''],
    ['a', 'a', 'a'],
    ['a/b', 'a', 'b'],
    ['C:/x', 'C:/', 'x'],
    ['C:/', 'C:/', ''],
    ['C:\\docs\\p.scrivfile', 'C:/docs', 'p.scrivfile'],
    ['/a/b/', '/a', 'b'],
  ])('%j: dirname %j, basename %j', (path, parent, name) => {
    expect(dirname(path)).toBe(parent);
    expect(basename(path)).toBe(name);
  });
});

describe('isInside', () => {
  it.each([
    ['/docs', '/docs', true],
    ['/docs/', '/docs', true],
    ['/docs/a/b', '/docs', true],
    ['/docs/a', '/docs/', true],
    ['/Documents2/a', '/Documents', false],
    ['/doc', '/docs', false],
    ['/a', '/', true],
    ['C:/x/y', 'C:/', true],
    ['C:\\x\\y', 'C:/x', true],
    ['/docs/../etc/passwd', '/docs', false],
    ['/docs/a/..', '/docs', false],
    ['/docs/..a', '/docs', true],
  ])('%j in %j: %s', (path, folder, inside) => {
    expect(isInside(path, folder)).toBe(inside);
  });
});

describe('fileUri', () => {
  it.each([
    ['/home/me/a.png', 'file:///home/me/a.png'],
    ['C:\\me\\a.png', 'file:///C:/me/a.png'],
    ['file:///home/me', 'file:///home/me'],
  ])('%j → %j', (path, uri) => {
    expect(fileUri(path)).toBe(uri);
  });
});
