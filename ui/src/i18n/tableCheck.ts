// Finds what would make a language show English, a raw key or a broken sentence: keys missing
// from a language's table, keys English does not have, placeholders that differ, plural forms
// that do not match the language's plural rules, and one key written in two areas.
import type { Table } from './i18n';

const PLURAL_SUFFIX = /_(zero|one|two|few|many|other)$/;
// Double braces are i18next's; single braces are filled by components that take a template.
const PLACEHOLDER = /\{\{\s*([\w.]+)\s*\}\}|\{([\w.]+)\}/g;

export function flattenTable(table: Table, prefix = ''): Map<string, unknown> {
  const leaves = new Map<string, unknown>();
  for (const [key, value] of Object.entries(table)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === 'object' && value !== null && !Array.isArray(value)) {
      for (const [leaf, text] of flattenTable(value, path)) leaves.set(leaf, text);
    } else {
      leaves.set(path, value);
    }
  }
  return leaves;
}

export function placeholders(text: string): string[] {
  return [...new Set([...text.matchAll(PLACEHOLDER)].map((match) => match[1] ?? match[2] ?? ''))].sort();
}

function pluralBase(key: string): string | undefined {
  return PLURAL_SUFFIX.test(key) ? key.replace(PLURAL_SUFFIX, '') : undefined;
}

export function pluralCategories(language: string): string[] {
  return [...new Intl.PluralRules(language).resolvedOptions().pluralCategories];
}

/** The keys a language must have for one area, given the English keys of that area. */
function expectedKeys(englishKeys: Iterable<string>, language: string): Set<string> {
  const expected = new Set<string>();
  for (const key of englishKeys) {
    const base = pluralBase(key);
    if (base === undefined) expected.add(key);
    else for (const category of pluralCategories(language)) expected.add(`${base}_${category}`);
  }
  return expected;
}

/** English's text that a language's key must match in placeholders. */
function englishCounterpart(english: Map<string, unknown>, key: string): unknown {
  if (english.has(key)) return english.get(key);
  const base = pluralBase(key);
  return base === undefined ? undefined : english.get(`${base}_other`);
}

/**
 * Every problem in the tables, as readable lines ("fr/panels: missing canvas.layers"). `tables`
 * maps language to area to table; English is the reference.
 */
export function checkTables(
  tables: Readonly<Record<string, Readonly<Record<string, Table>>>>,
  languages: readonly string[],
  reference: string,
): string[] {
  const problems: string[] = [];
  const referenceAreas = tables[reference] ?? {};
  for (const language of languages) {
    const areas = tables[language] ?? {};
    const seenKeys = new Map<string, string>();
    for (const area of Object.keys(areas)) {
      if (!(area in referenceAreas)) problems.push(`${language}/${area}: no ${reference} table for this area`);
    }
    for (const [area, referenceTable] of Object.entries(referenceAreas)) {
      const where = `${language}/${area}`;
      const table = areas[area];
      if (!table) {
        problems.push(`${where}: table missing`);
        continue;
      }
      const english = flattenTable(referenceTable);
      const leaves = flattenTable(table);
      const expected = expectedKeys(english.keys(), language);
      for (const key of expected) {
        if (!leaves.has(key)) problems.push(`${where}: missing ${key}`);
      }
      for (const [key, text] of leaves) {
        const earlier = seenKeys.get(key);
        if (earlier) problems.push(`${where}: ${key} is also in ${earlier}`);
        seenKeys.set(key, area);
        if (!expected.has(key)) {
          problems.push(`${where}: ${key} is not a key of ${reference}/${area}`);
          continue;
        }
        if (typeof text !== 'string' || text.trim() === '') {
          problems.push(`${where}: ${key} is not a text`);
          continue;
        }
        const counterpart = englishCounterpart(english, key);
        if (typeof counterpart !== 'string') continue;
        const wanted = placeholders(counterpart).join(', ');
        const found = placeholders(text).join(', ');
        if (wanted !== found) problems.push(`${where}: ${key} has placeholders [${found}], ${reference} has [${wanted}]`);
      }
    }
  }
  return problems;
}
