// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createBrowserHost } from '../host/browserHost';
import { setHost } from '../host/host';
import { changeLanguage, getChosenLanguage, i18n } from './i18n';
import { LANGUAGE_STORE_INSTANCE, LANGUAGE_STORE_KEY, languageAtStart } from './languages';

function freshHost() {
  const host = createBrowserHost({ download: false, totalMemoryBytes: null });
  setHost(host);
  return host;
}

describe('language at start', () => {
  it.each([
    ['the stored choice wins over the system', 'ja', ['fr-FR'], 'ja'],
    ['an unsupported stored code is ignored', 'de', ['ko-KR'], 'ko'],
    ['a stored code only counts as written', 'FR', [], 'en'],
    ['region tags keep their language', undefined, ['pt-BR'], 'pt'],
    ['the old code for Indonesian', undefined, ['in-ID'], 'id'],
    ['underscored tags', undefined, ['tr_TR'], 'tr'],
    ['upper-case tags', undefined, ['RU'], 'ru'],
    ['the first supported system language', undefined, ['de-DE', 'iw-IL', 'ji', 'es-419', 'fr'], 'es'],
    ['no supported language', undefined, ['de-DE', 'iw-IL', 'ji'], 'en'],
    ['no system language', undefined, [], 'en'],
  ])('%s', (_case, stored, system, expected) => {
    expect(languageAtStart(stored, system)).toBe(expected);
  });
});

describe('start-up', () => {
  /** Loads the translations afresh, as a page does, over a host holding `stored`. */
  async function startPage(stored: string | undefined, systemLanguages: string[]) {
    vi.resetModules();
    vi.spyOn(navigator, 'languages', 'get').mockReturnValue(systemLanguages);
    const host = createBrowserHost({ download: false, totalMemoryBytes: null });
    if (stored) host.kv.set(LANGUAGE_STORE_INSTANCE, LANGUAGE_STORE_KEY, stored);
    (await import('../host/host')).setHost(host);
    return (await import('./i18n')).i18n;
  }

  afterEach(() => {
    vi.restoreAllMocks();
  });

  it.each([
    [undefined, ['in-ID', 'en-US'], 'id', 'Lapisan'],
    ['ja', ['fr-FR'], 'ja', 'レイヤー'],
    ['xx', ['de-DE', 'pt-BR'], 'pt', 'Camadas'],
  ])('stored %s with system %j starts in %s', async (stored, system, language, layers) => {
    const started = await startPage(stored, system);
    expect(started.language).toBe(language);
    expect(started.t('canvas.layers')).toBe(layers);
    expect(document.documentElement.lang).toBe(language);
  });
});

describe('i18n', () => {
  afterEach(() => {
    changeLanguage('en');
  });

  it('fills placeholders without escaping them', () => {
    expect(i18n.t('canvas.showLayer', { name: '<b>Ana</b>' })).toBe('Show <b>Ana</b>');
  });

  it('switches every text at once and keeps the choice in the store', () => {
    const host = freshHost();
    const changed = vi.fn();
    i18n.on('languageChanged', changed);
    changeLanguage('fr');
    i18n.off('languageChanged', changed);
    expect(changed).toHaveBeenCalledWith('fr');
    expect(i18n.t('canvas.layers')).toBe('Calques');
    expect(document.documentElement.lang).toBe('fr');
    expect(host.kv.get(LANGUAGE_STORE_INSTANCE, LANGUAGE_STORE_KEY)).toBe('fr');
    expect(getChosenLanguage()).toBe('fr');
  });

  it('refuses a language it does not offer and keeps the current one', () => {
    const host = freshHost();
    expect(() => changeLanguage('de')).toThrow('unsupported language: de');
    expect(i18n.language).toBe('en');
    expect(host.kv.get(LANGUAGE_STORE_INSTANCE, LANGUAGE_STORE_KEY)).toBeUndefined();
  });

  it('ignores a stored choice it no longer offers', () => {
    freshHost().kv.set(LANGUAGE_STORE_INSTANCE, LANGUAGE_STORE_KEY, 'xx');
    expect(getChosenLanguage()).toBeUndefined();
  });

  it.each([
    ['en', 1, '1 brush'],
    ['en', 5, '5 brushes'],
    ['fr', 0, '0 pinceau'],
    ['fr', 2, '2 pinceaux'],
    ['ru', 1, '1 кисть'],
    ['ru', 2, '2 кисти'],
    ['ru', 5, '5 кистей'],
    ['ru', 21, '21 кисть'],
    ['ja', 1, '1 本のブラシ'],
  ])('in %s, count %d reads "%s"', (language, count, text) => {
    expect(i18n.getFixedT(language)('canvas.brushCount', { count })).toBe(text);
  });

  it('falls back to English for a key a language lacks, and to the key for one missing everywhere', () => {
    i18n.addResourceBundle('en', 'translation', { probe: { onlyEnglish: 'Only {{what}}' } }, true, false);
    expect(i18n.getFixedT('ko')('probe.onlyEnglish', { what: 'here' })).toBe('Only here');
    expect(i18n.t('probe.nowhere')).toBe('probe.nowhere');
    expect(i18n.t(['desktop.probe.nowhere', 'canvas.layers'])).toBe('Layers');
  });
});
