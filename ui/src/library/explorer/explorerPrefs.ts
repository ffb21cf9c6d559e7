// What the explorer keeps while the application runs (a new start begins with the defaults):
// the thumbnail size, the sort, the search text and the open folder.
import { create } from 'zustand';
import { THUMB_SIZE, type SortKey } from '../explorerModel';

export interface ExplorerPrefs {
  thumbSize: number;
  sort: SortKey;
  search: string;
  folderId: string | null;
  set(patch: Partial<Omit<ExplorerPrefs, 'set'>>): void;
}

export const useExplorerPrefs = create<ExplorerPrefs>((set) => ({
  thumbSize: THUMB_SIZE.initial,
  sort: 'recent',
  search: '',
  folderId: null,
  set: (patch) => set(patch),
}));
