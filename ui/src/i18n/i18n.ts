// The interface's translations. Each screen area keeps its English texts in its own table under
// locales/en/; they are merged into one key space, so keys read the same wherever they live
// ("canvas.brushes", "desktop.opacity"). User text (titles, names) is passed as a value and
// rendered by React as text, never as HTML.
import i18next, { type i18n as I18n, type Resource } from 'i18next';
import { initReactI18next } from 'react-i18next';
import exportTable from './locales/en/export.json';
import panels from './locales/en/panels.json';
import screen from './locales/en/screen.json';

type Table = { [key: string]: string | Table };

function mergeTables(target: Table, source: Table): Table {
  for (const [key, value] of Object.entries(source)) {
    const existing = target[key];
    if (typeof value === 'object' && typeof existing === 'object') mergeTables(existing, value);
    else target[key] = typeof value === 'object' ? mergeTables({}, value) : value;
  }
  return target;
}

export const englishTable: Table = [screen, panels, exportTable].reduce<Table>((all, table) => mergeTables(all, table), {});

const resources: Resource = { en: { translation: englishTable } };

export const i18n: I18n = i18next.createInstance();

void i18n.use(initReactI18next).init({
  resources,
  lng: 'en',
  fallbackLng: 'en',
  // React escapes what it renders; escaping here too would show entities in the text.
  interpolation: { escapeValue: false },
  initAsync: false,
});
