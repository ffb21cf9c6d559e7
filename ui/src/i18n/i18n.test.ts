import { describe, expect, it } from 'vitest';
import { i18n } from './i18n';

describe('i18n', () => {
  it('reads merged keys and fills placeholders without escaping them', () => {
    i18n.addResourceBundle('en', 'translation', { probe: { text: 'Hello {{name}}' } }, true, false);
    expect(i18n.t('probe.text', { name: '<b>Ana</b>' })).toBe('Hello <b>Ana</b>');
  });
});
