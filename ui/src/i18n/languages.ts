// The interface's languages and how one is chosen at start. Kept free of imports so the host layer
// can name the stored choice without loading the translation tables.

/** In the order the settings menu lists them. */
export const LANGUAGES = [
  { code: 'en', label: 'English' },
  { code: 'fr', label: 'Français' },
  { code: 'es', label: 'Español' },
  { code: 'pt', label: 'Português' },
  { code: 'tr', label: 'Türkçe' },
  { code: 'ru', label: 'Русский' },
  { code: 'id', label: 'Bahasa Indonesia' },
  { code: 'ja', label: '日本語' },
  { code: 'ko', label: '한국어' },
] as const;

export type LanguageCode = (typeof LANGUAGES)[number]['code'];

export const DEFAULT_LANGUAGE: LanguageCode = 'en';

/** Where the user's choice is kept in the key-value store; the desktop's update prompt reads it. */
export const LANGUAGE_STORE_INSTANCE = 'i18n';
export const LANGUAGE_STORE_KEY = 'app-language';

// Codes that older systems still report for languages that have since been given new ones.
const RENAMED_LANGUAGE_CODES: Readonly<Record<string, string>> = { in: 'id', iw: 'he', ji: 'yi' };

export function isSupportedLanguage(code: string | null | undefined): code is LanguageCode {
  return LANGUAGES.some((language) => language.code === code);
}

export function languageLabel(code: LanguageCode): string {
  return LANGUAGES.find((language) => language.code === code)?.label ?? code;
}

/** The language part of a tag such as "pt-BR" or "in_ID", lower-cased and with renamed codes mapped. */
export function languagePart(tag: string): string {
  const part = tag.trim().split(/[-_]/)[0]?.toLowerCase() ?? '';
  return RENAMED_LANGUAGE_CODES[part] ?? part;
}

/**
 * The language to start in: the stored choice when it is still offered, else the first of the
 * system's preferred languages that is, else English.
 */
export function languageAtStart(stored: string | undefined, systemTags: readonly string[]): LanguageCode {
  if (isSupportedLanguage(stored)) {
    return stored;
  }
  for (const tag of systemTags) {
    const code = languagePart(tag);
    if (isSupportedLanguage(code)) {
      return code;
    }
  }
  return DEFAULT_LANGUAGE;
}
