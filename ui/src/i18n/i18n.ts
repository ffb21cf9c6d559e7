/// <reference types="vite/client" />
// The interface's translations. Each screen area keeps its texts in its own table,
// locales/<language>/<area>.json; a language's tables are merged into one key space, so keys read
// the same wherever they live ("canvas.brushes", "desktop.opacity"). A new area's table is picked
// up by adding the file for every language. User text (titles, names) is passed as a value and
// rendered by React as text, never as HTML.
import i18next, { type i18n as I18n, type Resource } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { getHost } from '../host/host';
import {
  DEFAULT_LANGUAGE,
  isSupportedLanguage,
  LANGUAGE_STORE_INSTANCE,
  LANGUAGE_STORE_KEY,
  LANGUAGES,
  languageAtStart,
  type LanguageCode,
} from './languages';

export type Table = { [key: string]: string | Table };

const tableFiles = import.meta.glob<Table>('./locales/*/*.json', { eager: true, import: 'default' });

/** Every table as written, by language and then by area ("screen", "panels", ...). */
export const localeTables: Readonly<Record<string, Readonly<Record<string, Table>>>> = (() => {
  const byLanguage: Record<string, Record<string, Table>> = {};
  for (const [path, table] of Object.entries(tableFiles)) {
    const match = /\/locales\/([^/]+)\/([^/]+)\.json$/.exec(path);
    if (!match?.[1] || !match[2]) continue;
    (byLanguage[match[1]] ??= {})[match[2]] = table;
  }
  return byLanguage;
})();

function mergeTables(target: Table, source: Table): Table {
  for (const [key, value] of Object.entries(source)) {
    const existing = target[key];
    if (typeof value === 'object' && typeof existing === 'object') mergeTables(existing, value);
    else target[key] = typeof value === 'object' ? mergeTables({}, value) : value;
  }
  return target;
}

function languageTable(code: string): Table {
  return Object.values(localeTables[code] ?? {}).reduce<Table>((all, table) => mergeTables(all, table), {});
}

export const englishTable: Table = languageTable(DEFAULT_LANGUAGE);

const resources: Resource = Object.fromEntries(
  LANGUAGES.map(({ code }) => [code, { translation: code === DEFAULT_LANGUAGE ? englishTable : languageTable(code) }]),
);

/** The stored choice when it is still offered, else undefined. */
export function getChosenLanguage(): LanguageCode | undefined {
  const stored = getHost().kv.get(LANGUAGE_STORE_INSTANCE, LANGUAGE_STORE_KEY);
  return isSupportedLanguage(stored) ? stored : undefined;
}

function systemLanguageTags(): readonly string[] {
  const navigator = globalThis.navigator;
  if (!navigator) return [];
  return navigator.languages?.length ? navigator.languages : [navigator.language].filter(Boolean);
}

function showLanguageOnPage(code: string): void {
  // Lets the web view pick fonts, hyphenation and the screen reader's voice for the language.
  if (typeof document !== 'undefined') document.documentElement.lang = code;
}

export const i18n: I18n = i18next.createInstance();

void i18n.use(initReactI18next).init({
  resources,
  lng: languageAtStart(getHost().kv.get(LANGUAGE_STORE_INSTANCE, LANGUAGE_STORE_KEY), systemLanguageTags()),
  fallbackLng: DEFAULT_LANGUAGE,
  supportedLngs: LANGUAGES.map(({ code }) => code),
  // React escapes what it renders; escaping here too would show entities in the text.
  interpolation: { escapeValue: false },
  // The tables are bundled: the first screen renders already translated.
  initAsync: false,
});
showLanguageOnPage(i18n.language);

/** Switches every visible text at once and keeps the choice for the next start. */
export function changeLanguage(code: string): void {
  if (!isSupportedLanguage(code)) {
    throw new Error(`unsupported language: ${code}`);
  }
  void i18n.changeLanguage(code);
  showLanguageOnPage(code);
  getHost().kv.set(LANGUAGE_STORE_INSTANCE, LANGUAGE_STORE_KEY, code);
}

/** The language the interface shows now. */
export function currentLanguage(): LanguageCode {
  return isSupportedLanguage(i18n.language) ? i18n.language : DEFAULT_LANGUAGE;
}
