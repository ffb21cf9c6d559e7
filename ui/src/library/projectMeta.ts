// The project metadata the canvas screen sends with every save and reads back on load, and the
// index entry a save leaves behind. Pure functions: the library and the canvas screen share them.
import type { DrawGuide, Symmetry, SymmetryMode } from '../panels/contract';

export const PROJECT_VERSION = 2;
export const DEFAULT_PROJECT_COLOR = '#8E8E93';
export const UNTITLED = 'Untitled';

/** Saved brush adjustments: brush id to its render and animation parts. */
export type BrushSettingsMap = Record<string, { render?: Record<string, unknown>; animation?: Record<string, unknown> }>;

export interface ProjectFileMetaInput {
  id: string;
  title: string;
  createdAt: number;
  updatedAt: number;
  drawGuide?: DrawGuide;
  symmetry?: Symmetry;
  pressureSensitivity?: number;
  recentBrushes?: readonly string[];
  brushSettings?: BrushSettingsMap;
}

/** The `meta_json` of a save, with its members in a fixed order so files compare byte for byte. */
export function buildProjectFileMeta(input: ProjectFileMetaInput): string {
  const meta: Record<string, unknown> = {
    version: PROJECT_VERSION,
    id: input.id,
    title: input.title,
    createdAt: input.createdAt,
    updatedAt: input.updatedAt,
  };
  if (input.drawGuide !== undefined) meta.drawGuide = input.drawGuide;
  if (input.symmetry !== undefined) meta.symmetry = { ...input.symmetry };
  if (input.pressureSensitivity !== undefined) meta.pressureSensitivity = input.pressureSensitivity;
  if (input.recentBrushes !== undefined) meta.recentBrushes = [...input.recentBrushes];
  const brushSettings = input.brushSettings ? withBrushSettings(input.brushSettings) : {};
  if (Object.keys(brushSettings).length > 0) meta.brushSettings = brushSettings;
  return JSON.stringify(meta);
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Drops empty parts, and brushes left with no part. */
export function withBrushSettings(settings: BrushSettingsMap): BrushSettingsMap {
  const result: BrushSettingsMap = {};
  for (const [brushId, entry] of Object.entries(settings)) {
    const kept: BrushSettingsMap[string] = {};
    if (entry.render && Object.keys(entry.render).length > 0) kept.render = entry.render;
    if (entry.animation && Object.keys(entry.animation).length > 0) kept.animation = entry.animation;
    if (kept.render || kept.animation) result[brushId] = kept;
  }
  return result;
}

/** Keeps finite numbers, booleans, a string under "style" and nested objects cleaned alike. */
function cleanPart(value: Record<string, unknown>): Record<string, unknown> {
  const result: Record<string, unknown> = {};
  for (const [key, member] of Object.entries(value)) {
    if (typeof member === 'number' && Number.isFinite(member)) result[key] = member;
    else if (typeof member === 'boolean') result[key] = member;
    else if (key === 'style' && typeof member === 'string') result[key] = member;
    else if (isPlainObject(member)) result[key] = cleanPart(member);
  }
  return result;
}

export function parseBrushSettings(value: unknown): BrushSettingsMap {
  if (!isPlainObject(value)) return {};
  const result: BrushSettingsMap = {};
  for (const [brushId, entry] of Object.entries(value)) {
    if (!isPlainObject(entry)) continue;
    const parts: BrushSettingsMap[string] = {};
    if (isPlainObject(entry.render)) parts.render = cleanPart(entry.render);
    if (isPlainObject(entry.animation)) parts.animation = cleanPart(entry.animation);
    result[brushId] = parts;
  }
  return withBrushSettings(result);
}

export interface LoadedProjectMeta {
  title: string;
  transparentBackground: boolean;
  createdAt?: number;
  drawGuide?: DrawGuide;
  symmetry?: Symmetry;
  pressureSensitivity?: number;
  recentBrushes: string[];
  brushSettings: BrushSettingsMap;
  canvas?: { width: number; height: number };
}

const DRAW_GUIDES: readonly DrawGuide[] = ['none', 'grid', 'dot'];
const SYMMETRY_MODES: readonly SymmetryMode[] = ['none', 'vertical', 'horizontal', 'quadrant', 'radial'];
const TRANSPARENT_HEX = /^#[0-9a-f]{6}00$/i;
const MIN_BRANCHES = 2;
const MAX_BRANCHES = 12;
const DEFAULT_BRANCHES = 4;

function finite(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

function parseSymmetry(value: unknown): Symmetry | undefined {
  if (!isPlainObject(value)) return undefined;
  const mode = SYMMETRY_MODES.find((candidate) => candidate === value.mode);
  if (!mode) return undefined;
  const branches = finite(value.branches);
  return {
    mode,
    branches:
      branches === undefined ? DEFAULT_BRANCHES : Math.min(MAX_BRANCHES, Math.max(MIN_BRANCHES, Math.round(branches))),
    rotational: value.rotational === true,
  };
}

/** The metadata of a loaded project; none when the text is not a JSON object. */
export function parseLoadedProjectMeta(text: string): LoadedProjectMeta | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isPlainObject(parsed)) return null;
  const meta: LoadedProjectMeta = {
    title: typeof parsed.title === 'string' ? parsed.title : UNTITLED,
    transparentBackground: typeof parsed.backgroundColor === 'string' && TRANSPARENT_HEX.test(parsed.backgroundColor),
    recentBrushes: Array.isArray(parsed.recentBrushes)
      ? parsed.recentBrushes.filter((id): id is string => typeof id === 'string')
      : [],
    brushSettings: parseBrushSettings(parsed.brushSettings),
  };
  const createdAt = finite(parsed.createdAt);
  if (createdAt !== undefined) meta.createdAt = createdAt;
  const drawGuide = DRAW_GUIDES.find((candidate) => candidate === parsed.drawGuide);
  if (drawGuide) meta.drawGuide = drawGuide;
  const symmetry = parseSymmetry(parsed.symmetry);
  if (symmetry) meta.symmetry = symmetry;
  const pressure = finite(parsed.pressureSensitivity);
  if (pressure !== undefined) meta.pressureSensitivity = pressure;
  if (isPlainObject(parsed.canvas)) {
    const width = finite(parsed.canvas.width);
    const height = finite(parsed.canvas.height);
    if (width !== undefined && height !== undefined) meta.canvas = { width, height };
  }
  return meta;
}

/** An entry of the project index. */
export interface ProjectEntry {
  id: string;
  title: string;
  width: number;
  height: number;
  color: string;
  createdAt: number;
  updatedAt: number;
  folderId?: string;
}

/** The index entry after a save: the engine's first colour, else the previous one, else grey. */
export function projectMetaAfterSave(
  saved: Omit<ProjectEntry, 'color' | 'folderId'>,
  firstColor: string | undefined,
  previous: ProjectEntry | undefined,
): ProjectEntry {
  const entry: ProjectEntry = { ...saved, color: firstColor ?? previous?.color ?? DEFAULT_PROJECT_COLOR };
  if (previous?.folderId !== undefined) entry.folderId = previous.folderId;
  return entry;
}
