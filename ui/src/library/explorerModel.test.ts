import { describe, expect, it } from 'vitest';
import {
  cardGeometry,
  clickCard,
  explorerData,
  explorerShortcut,
  firstScreenCards,
  gridLayout,
  keepUnchanged,
  moveTargets,
  NO_SELECTION,
  relativeAge,
  visibleProjects,
  committedTitle,
} from './explorerModel';
import type { ProjectEntry } from './projectMeta';

function project(id: string, title: string, updatedAt = 0, createdAt = 0, folderId?: string): ProjectEntry {
  return { id, title, width: 1080, height: 1920, color: '#000', createdAt, updatedAt, ...(folderId ? { folderId } : {}) };
}

const titles = (projects: readonly ProjectEntry[]) => projects.map((entry) => entry.title);

describe('explorer grid', () => {
  it.each([
    // content width, thumbnail size, columns, card width
    [1032, 220, 4, 235],
    [1032, 160, 5, 185],
    [1032, 320, 2, 485],
    [268, 220, 1, 220],
    [200, 220, 1, 152],
    [302, 120, 2, 120],
    [301, 120, 1, 253],
  ])('width %d at size %d gives %d columns of %d', (width, size, columns, cardWidth) => {
    expect(gridLayout(width, size)).toEqual({ columns, cardWidth });
  });

  it('fits the thumbnail inside the card keeping the canvas proportions', () => {
    expect(cardGeometry(236, 1080, 1920)).toEqual({ areaHeight: 231, thumbWidth: 119, thumbHeight: 211 });
    expect(cardGeometry(236, 2000, 1000)).toEqual({ areaHeight: 231, thumbWidth: 200, thumbHeight: 100 });
  });

  it.each([
    // view height, rows (235 px cards: 230 px pictures + 14 px gap = 244 px a row, plus one)
    [820, 5],
    [732, 4],
    [733, 5],
    [0, 1],
  ])('draws first the cards of a %d px high view: %d rows', (height, rows) => {
    expect(firstScreenCards({ columns: 4, cardWidth: 235 }, height)).toBe(4 * rows);
  });

  it('draws nothing first before the grid has a width', () => {
    expect(firstScreenCards({ columns: 1, cardWidth: 0 }, 820)).toBe(0);
  });
});

describe('re-reading the library', () => {
  const a = project('a', 'A', 1);
  const b = project('b', 'B', 2);
  it('keeps the previous list when nothing changed, and the records that did not change otherwise', () => {
    const previous = [a, b];
    expect(keepUnchanged(previous, [project('a', 'A', 1), project('b', 'B', 2)])).toBe(previous);

    const renamed = keepUnchanged(previous, [project('a', 'A', 1), project('b', 'Bee', 2)]);
    expect(renamed[0]).toBe(a);
    expect(renamed[1]).not.toBe(b);
    expect(renamed[1]?.title).toBe('Bee');

    // A new order, a removal, a field gained or lost: a new list, the unchanged records reused.
    const swapped = keepUnchanged(previous, [project('b', 'B', 2), project('a', 'A', 1)]);
    expect(swapped).not.toBe(previous);
    expect(swapped[0]).toBe(b);
    expect(keepUnchanged(previous, [project('a', 'A', 1)])).toEqual([a]);
    const filed = keepUnchanged(previous, [project('a', 'A', 1, 0, 'f'), project('b', 'B', 2)]);
    expect(filed[0]?.folderId).toBe('f');
    expect(keepUnchanged(filed, [project('a', 'A', 1), project('b', 'B', 2)])[0]?.folderId).toBeUndefined();
  });
});

describe('age labels', () => {
  const minute = 60_000;
  const hour = 60 * minute;
  const day = 24 * hour;
  const now = Date.UTC(2026, 2, 20, 12);
  it.each<[string, number, string, Record<string, unknown> | undefined]>([
    ['59 seconds', 59_000, 'explorer.justNow', undefined],
    ['a clock a little ahead', -5_000, 'explorer.justNow', undefined],
    ['1 minute', minute, 'explorer.minutesAgo', { count: 1 }],
    ['59 minutes 59 seconds', hour - 1_000, 'explorer.minutesAgo', { count: 59 }],
    ['1 hour', hour, 'explorer.hoursAgo', { count: 1 }],
    ['23 hours 59 minutes', day - minute, 'explorer.hoursAgo', { count: 23 }],
    ['25 hours', 25 * hour, 'explorer.yesterday', undefined],
    ['47 hours', 47 * hour, 'explorer.yesterday', undefined],
    ['2 days', 2 * day, 'explorer.daysAgo', { count: 2 }],
    ['6 days 23 hours', 7 * day - hour, 'explorer.daysAgo', { count: 6 }],
  ])('%s ago reads %s', (_name, elapsed, key, values) => {
    expect(relativeAge(now - elapsed, now, 'en')).toEqual(values ? { key, values } : { key });
  });

  it('shows the date from 7 days on, in the interface language', () => {
    expect(relativeAge(now - 7 * 24 * 3_600_000, now, 'en')).toEqual({ key: 'explorer.editedOn', values: { date: 'Mar 13' } });
    expect(relativeAge(now - 7 * 24 * 3_600_000, now, 'fr').values?.date).toBe('13 mars');
  });
});

describe('visible list', () => {
  const projects = [
    project('a', 'Cat 10', 3, 1),
    project('b', 'Cat 2', 1, 3),
    project('c', 'Été à la plage', 2, 2, 'f1'),
    project('d', 'cat 1', 0, 0),
  ];
  it('sorts by name naturally, ignoring case and accents', () => {
    expect(titles(visibleProjects(projects, { folderId: null, search: '', sort: 'name', language: 'en' }))).toEqual([
      'cat 1',
      'Cat 2',
      'Cat 10',
      'Été à la plage',
    ]);
  });

  it('sorts by last change and by creation, newest first', () => {
    const recent = visibleProjects(projects, { folderId: null, search: '', sort: 'recent', language: 'en' });
    const created = visibleProjects(projects, { folderId: null, search: '', sort: 'created', language: 'en' });
    expect(titles(recent)).toEqual(['Cat 10', 'Été à la plage', 'Cat 2', 'cat 1']);
    expect(titles(created)).toEqual(['Cat 2', 'Été à la plage', 'Cat 10', 'cat 1']);
  });

  it('finds an accented title from a search typed without accents, within the open folder', () => {
    expect(titles(visibleProjects(projects, { folderId: null, search: 'ete PLAGE', sort: 'recent', language: 'en' }))).toEqual([
      'Été à la plage',
    ]);
    expect(visibleProjects(projects, { folderId: 'f1', search: 'cat', sort: 'recent', language: 'en' })).toEqual([]);
  });

  it('shows projects of a vanished folder at the root and lists only folders in use', () => {
    const folders = [
      { id: 'f1', name: 'One', createdAt: 1 },
      { id: 'f2', name: 'Empty', createdAt: 2 },
    ];
    const data = explorerData([project('a', 'A', 0, 0, 'f1'), project('b', 'B', 0, 0, 'gone')], folders);
    expect(data.folders.map((folder) => folder.id)).toEqual(['f1']);
    expect(data.projects.map((entry) => entry.folderId)).toEqual(['f1', undefined]);
    expect(data.counts.get('f1')).toBe(1);
  });

  it('offers only folders that do not already hold every chosen project', () => {
    const folders = [
      { id: 'f1', name: 'One', createdAt: 1 },
      { id: 'f2', name: 'Two', createdAt: 2 },
    ];
    expect(moveTargets(folders, [project('a', 'A', 0, 0, 'f1')]).map((folder) => folder.id)).toEqual(['f2']);
    expect(moveTargets(folders, [project('a', 'A', 0, 0, 'f1'), project('b', 'B')]).map((folder) => folder.id)).toEqual([
      'f1',
      'f2',
    ]);
  });
});

describe('card clicks', () => {
  const order = ['a', 'b', 'c', 'd'];
  const plain = { shift: false, toggle: false };
  it('opens the project when nothing is selected and no modifier is held', () => {
    expect(clickCard(NO_SELECTION, 'b', order, plain)).toEqual({ open: 'b' });
  });

  it('selects only the clicked card on Shift without an anchor', () => {
    expect(clickCard(NO_SELECTION, 'c', order, { shift: true, toggle: false })).toEqual({
      selection: { ids: new Set(['c']), anchor: 'c' },
    });
  });

  it('selects the range from the anchor in the visible order, either way', () => {
    const anchored = { ids: new Set(['b']), anchor: 'b' };
    expect(clickCard(anchored, 'd', order, { shift: true, toggle: false })).toEqual({
      selection: { ids: new Set(['b', 'c', 'd']), anchor: 'b' },
    });
    expect(clickCard({ ids: new Set(['c']), anchor: 'c' }, 'a', order, { shift: true, toggle: false })).toEqual({
      selection: { ids: new Set(['a', 'b', 'c']), anchor: 'c' },
    });
  });

  it('toggles with Ctrl, and with a plain click once something is selected', () => {
    expect(clickCard(NO_SELECTION, 'a', order, { shift: false, toggle: true })).toEqual({
      selection: { ids: new Set(['a']), anchor: 'a' },
    });
    expect(clickCard({ ids: new Set(['a', 'b']), anchor: 'a' }, 'b', order, plain)).toEqual({
      selection: { ids: new Set(['a']), anchor: 'b' },
    });
  });
});

describe('explorer keys and rename', () => {
  const key = (k: string, modifiers: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey', boolean>> = {}) =>
    explorerShortcut({ key: k, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...modifiers });
  it.each([
    ['n', { ctrlKey: true }, 'newCanvas'],
    ['f', { metaKey: true }, 'search'],
    ['A', { ctrlKey: true }, 'selectAll'],
    ['d', { ctrlKey: true }, 'duplicate'],
    ['Delete', {}, 'delete'],
    ['Backspace', {}, 'delete'],
    ['F2', {}, 'rename'],
    ['Enter', {}, 'open'],
    ['Escape', {}, 'clear'],
    ['d', { ctrlKey: true, shiftKey: true }, undefined],
    ['Delete', { altKey: true }, undefined],
    ['n', {}, undefined],
  ])('%s with %j is %s', (k, modifiers, action) => {
    expect(key(k, modifiers)).toBe(action);
  });

  it.each([
    ['  New name ', 'Old', 'New name'],
    ['   ', 'Old', undefined],
    [' Old ', 'Old', undefined],
  ])('typing %j over %j commits %j', (typed, current, expected) => {
    expect(committedTitle(typed, current)).toBe(expected);
  });
});
