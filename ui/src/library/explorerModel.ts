// The explorer's rules as pure functions: what is listed, in which order, how the grid is cut,
// what a card's age reads and what a click on a card does to the selection.
import { foldForSearch, matchesAllWords } from '../common/textFold';
import type { ProjectEntry } from './projectMeta';
import type { Folder } from './projects';

export const CARD_GAP = 14;
export const CONTENT_PADDING = 24;
export const SECTION_GAP = 22;
export const HEADER_HEIGHT = 64;
export const SIDEBAR_WIDTH = 248;
export const SEARCH_WIDTH = 240;
export const CONTINUE_MAX_WIDTH = 680;
export const CARD_PADDING = 8;
export const THUMB_SIZE = { min: 160, max: 320, step: 10, initial: 220 } as const;
export const FRAME_LOOP_MS = 200;

export type SortKey = 'recent' | 'name' | 'created';
export const SORT_KEYS: readonly SortKey[] = ['recent', 'name', 'created'];

export interface ExplorerData {
  projects: ProjectEntry[];
  /** Folders holding at least one project, as listed. */
  folders: Folder[];
  /** Projects per listed folder. */
  counts: Map<string, number>;
}

/** Projects of a folder that no longer exists show at the root; only folders in use are listed. */
export function explorerData(projects: readonly ProjectEntry[], folders: readonly Folder[]): ExplorerData {
  const known = new Set(folders.map((folder) => folder.id));
  const shown = projects.map((project): ProjectEntry => {
    if (project.folderId === undefined || known.has(project.folderId)) return project;
    const { folderId: _folderId, ...atRoot } = project;
    return atRoot;
  });
  const counts = new Map<string, number>();
  for (const project of shown) {
    if (project.folderId !== undefined) counts.set(project.folderId, (counts.get(project.folderId) ?? 0) + 1);
  }
  return { projects: shown, folders: folders.filter((folder) => counts.has(folder.id)), counts };
}

/** The cards shown: the open folder's projects (or all), filtered by the search, then sorted. */
export function visibleProjects(
  projects: readonly ProjectEntry[],
  options: { folderId: string | null; search: string; sort: SortKey; language: string },
): ProjectEntry[] {
  const listed = projects.filter(
    (project) =>
      (options.folderId === null || project.folderId === options.folderId) && matchesAllWords(project.title, options.search),
  );
  if (options.sort === 'recent') return listed.sort((a, b) => b.updatedAt - a.updatedAt);
  if (options.sort === 'created') return listed.sort((a, b) => b.createdAt - a.createdAt);
  const collator = new Intl.Collator(options.language, { numeric: true });
  return listed
    .map((project) => ({ project, folded: foldForSearch(project.title) }))
    .sort((a, b) => collator.compare(a.folded, b.folded))
    .map(({ project }) => project);
}

export interface GridLayout {
  columns: number;
  cardWidth: number;
}

/** Columns of at least `size` pixels; the cards stretch to fill the row. */
export function gridLayout(contentWidth: number, size: number): GridLayout {
  const available = contentWidth - 2 * CONTENT_PADDING;
  const columns = Math.max(1, Math.floor((available + CARD_GAP) / (size + CARD_GAP)));
  return { columns, cardWidth: Math.max(0, Math.floor((available - CARD_GAP * (columns - 1)) / columns)) };
}

/**
 * How many cards can fill a view of this height, with a row to spare: those are drawn first, the
 * rest once they are on screen.
 */
export function firstScreenCards(grid: GridLayout, viewHeight: number): number {
  if (grid.cardWidth <= 0) return 0;
  const rowHeight = cardGeometry(grid.cardWidth, 1, 1).areaHeight + CARD_GAP;
  return grid.columns * (Math.ceil(Math.max(0, viewHeight) / rowHeight) + 1);
}

export interface CardGeometry {
  areaHeight: number;
  thumbWidth: number;
  thumbHeight: number;
}

/** The thumbnail area of a card, and the picture fitted inside it with the canvas's proportions. */
export function cardGeometry(cardWidth: number, canvasWidth: number, canvasHeight: number): CardGeometry {
  const areaHeight = Math.round(1.05 * (cardWidth - 2 * CARD_PADDING));
  const boxWidth = Math.max(1, cardWidth - 36);
  const boxHeight = Math.max(1, areaHeight - 20);
  const scale = Math.min(boxWidth / canvasWidth, boxHeight / canvasHeight);
  return { areaHeight, thumbWidth: Math.round(canvasWidth * scale), thumbHeight: Math.round(canvasHeight * scale) };
}

export interface Label {
  key: string;
  values?: Record<string, string | number>;
}

const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;
const DAY_MS = 24 * HOUR_MS;

/**
 * A fresh read of a list, keeping the previous records that did not change (shallow field
 * comparison), and the previous list itself when nothing did: what is shown for them is then
 * known to be current without drawing it again.
 */
export function keepUnchanged<T extends { id: string }>(previous: readonly T[], next: readonly T[]): readonly T[] {
  const before = new Map(previous.map((record) => [record.id, record]));
  const same = (a: T, b: T) => {
    const keys = Object.keys(a) as (keyof T)[];
    return keys.length === Object.keys(b).length && keys.every((key) => a[key] === b[key]);
  };
  let changed = next.length !== previous.length;
  const kept = next.map((record, index) => {
    const old = before.get(record.id);
    if (old && same(old, record)) {
      if (previous[index] !== old) changed = true;
      return old;
    }
    changed = true;
    return record;
  });
  return changed ? kept : previous;
}

/** How long ago a project was edited, as of `reference`. */
export function relativeAge(updatedAt: number, reference: number, language: string): Label {
  const elapsed = reference - updatedAt;
  if (elapsed < MINUTE_MS) return { key: 'explorer.justNow' };
  if (elapsed < HOUR_MS) return { key: 'explorer.minutesAgo', values: { count: Math.floor(elapsed / MINUTE_MS) } };
  if (elapsed < DAY_MS) return { key: 'explorer.hoursAgo', values: { count: Math.floor(elapsed / HOUR_MS) } };
  const days = Math.floor(elapsed / DAY_MS);
  if (days === 1) return { key: 'explorer.yesterday' };
  if (days < 7) return { key: 'explorer.daysAgo', values: { count: days } };
  const date = new Intl.DateTimeFormat(language, { day: 'numeric', month: 'short' }).format(updatedAt);
  return { key: 'explorer.editedOn', values: { date } };
}

export interface Selection {
  ids: ReadonlySet<string>;
  anchor: string | null;
}

export const NO_SELECTION: Selection = { ids: new Set(), anchor: null };

export interface ClickModifiers {
  shift: boolean;
  toggle: boolean;
}

/** What a click on a card does: a new selection, or opening the project. */
export function clickCard(
  selection: Selection,
  id: string,
  order: readonly string[],
  modifiers: ClickModifiers,
): { selection: Selection } | { open: string } {
  if (modifiers.shift) {
    const from = selection.anchor === null ? -1 : order.indexOf(selection.anchor);
    const to = order.indexOf(id);
    if (from < 0 || to < 0) return { selection: { ids: new Set([id]), anchor: id } };
    const range = order.slice(Math.min(from, to), Math.max(from, to) + 1);
    return { selection: { ids: new Set(range), anchor: selection.anchor } };
  }
  if (modifiers.toggle || selection.ids.size > 0) {
    const ids = new Set(selection.ids);
    if (ids.has(id)) ids.delete(id);
    else ids.add(id);
    return { selection: { ids, anchor: id } };
  }
  return { open: id };
}

/** Folders the chosen projects can move to: those that do not already hold all of them. */
export function moveTargets(folders: readonly Folder[], chosen: readonly ProjectEntry[]): Folder[] {
  return folders.filter((folder) => !chosen.every((project) => project.folderId === folder.id));
}

/** The new title of a renamed card, or none when nothing should change. */
export function committedTitle(typed: string, current: string): string | undefined {
  const title = typed.trim();
  return title !== '' && title !== current ? title : undefined;
}

export type ExplorerAction = 'newCanvas' | 'search' | 'selectAll' | 'duplicate' | 'delete' | 'rename' | 'open' | 'clear';

interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** The explorer shortcut a key press asks for. Alt, or Ctrl with Shift, leaves the key alone. */
export function explorerShortcut(event: KeyPress): ExplorerAction | undefined {
  const command = event.ctrlKey || event.metaKey;
  if (event.altKey || (command && event.shiftKey)) return undefined;
  if (command) {
    const letter = event.key.toLowerCase();
    if (letter === 'n') return 'newCanvas';
    if (letter === 'f') return 'search';
    if (letter === 'a') return 'selectAll';
    if (letter === 'd') return 'duplicate';
    return undefined;
  }
  if (event.key === 'Delete' || event.key === 'Backspace') return 'delete';
  if (event.key === 'F2') return 'rename';
  if (event.key === 'Enter') return 'open';
  if (event.key === 'Escape') return 'clear';
  return undefined;
}

/** Whether keys go to a text field rather than to the explorer. */
export function isTyping(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || target.tagName === 'INPUT' || target.tagName === 'TEXTAREA' || target.tagName === 'SELECT';
}
