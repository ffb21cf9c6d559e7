// The page's one project library, so the thumbnail cache and the change notices are shared by the
// explorer and the canvas screen.
import { storage } from '../common/kv';
import { getHost } from '../host/host';
import { createProjectLibrary, type ProjectStore } from './projects';

let library: ProjectStore | undefined;

export function pageLibrary(): ProjectStore {
  library ??= createProjectLibrary({ host: getHost, store: () => storage(), log: (text) => console.error(text) });
  return library;
}
