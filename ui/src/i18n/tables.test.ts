import { describe, expect, it } from 'vitest';
import { localeTables } from './i18n';
import { DEFAULT_LANGUAGE, LANGUAGES } from './languages';
import { checkTables } from './tableCheck';

const CODES = LANGUAGES.map(({ code }) => code);

describe('translation tables', () => {
  it('give every language the keys, plural forms and placeholders of English', () => {
    expect(Object.keys(localeTables).sort()).toEqual([...CODES].sort());
    expect(checkTables(localeTables, CODES, DEFAULT_LANGUAGE)).toEqual([]);
  });
});

describe('checkTables', () => {
  const english = {
    area: {
      title: 'Hello {{name}}',
      group: { deleted_one: '{{count}} canvas deleted', deleted_other: '{{count}} canvases deleted' },
    },
  };

  it.each([
    ['a missing key', { area: { group: english.area.group } }, 'fr/area: missing title'],
    ['a key English lacks', { area: { ...english.area, extra: 'x' } }, 'fr/area: extra is not a key of en/area'],
    [
      'a changed placeholder',
      { area: { ...english.area, title: 'Bonjour {{nom}}' } },
      'fr/area: title has placeholders [nom], en has [name]',
    ],
    [
      'a dropped count',
      { area: { ...english.area, group: { deleted_one: 'un supprimé', deleted_other: '{{count}} supprimés' } } },
      'fr/area: group.deleted_one has placeholders [], en has [count]',
    ],
    ['an empty text', { area: { ...english.area, title: ' ' } }, 'fr/area: title is not a text'],
    ['a missing table', {}, 'fr/area: table missing'],
    ['an area English lacks', { ...english, other: { a: 'b' } }, 'fr/other: no en table for this area'],
  ])('reports %s', (_case, french, problem) => {
    expect(checkTables({ en: english, fr: french }, ['en', 'fr'], 'en')).toContain(problem);
  });

  it("asks each language for exactly its own plural categories", () => {
    const russian = {
      area: {
        title: 'Привет, {{name}}',
        group: { deleted_one: '{{count}} удалён', deleted_other: '{{count}} удалено' },
      },
    };
    const japanese = {
      area: { title: 'こんにちは、{{name}}', group: { deleted_one: '{{count}}', deleted_other: '{{count}} 件' } },
    };
    expect(checkTables({ en: english, ru: russian, ja: japanese }, ['ru', 'ja'], 'en')).toEqual([
      'ru/area: missing group.deleted_few',
      'ru/area: missing group.deleted_many',
      'ja/area: group.deleted_one is not a key of en/area',
    ]);
  });

  it('reports one key written in two areas of a language', () => {
    const tables = { en: { a: { shared: { key: 'A' } }, b: { shared: { key: 'B' } } } };
    expect(checkTables(tables, ['en'], 'en')).toEqual(['en/b: shared.key is also in a']);
  });
});
