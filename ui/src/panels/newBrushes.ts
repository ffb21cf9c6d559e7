// Brushes that arrived with the current release. A tile shows a "New" badge for them until the
// user has picked them once.
import { readSeenNewBrushes } from './panelStore';
import type { StorageAdapter } from '../host/storage';
import { storage } from '../common/kv';
import { currentReleaseBrushes } from '../shell/releases';

export function newBrushIds(store: StorageAdapter = storage()): Set<string> {
  const seen = new Set(readSeenNewBrushes(store));
  return new Set(currentReleaseBrushes().filter((id) => !seen.has(id)));
}
