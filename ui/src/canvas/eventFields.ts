// Reading the engine's event fields into the screen's state: every field is checked, since an
// event from an older or newer engine may lack one or carry another type.
import { findBrush } from './brushes';
import { brushAvailable } from '../engine/buildInfo';
import type { EngineEvent } from '../engine/engineClient';
import type { AnimationState, BrushOverrides, CanvasSettings, LayerEntry, LoopMode } from '../panels/contract';
import { parseLoadedProjectMeta } from '../library/projectMeta';
import { brushAnimationOf, type ScreenState } from './screenState';

const LOOP_MODES: readonly LoopMode[] = ['loop', 'pingPong', 'oneShot'];

export function numberOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function isLayerEntry(value: unknown): value is LayerEntry {
  return typeof value === 'object' && value !== null && typeof (value as { id?: unknown }).id === 'string';
}

export function parseLayers(text: unknown): LayerEntry[] | null {
  if (typeof text !== 'string') return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) && parsed.every(isLayerEntry) ? parsed : null;
  } catch {
    return null;
  }
}

/** The frame-by-frame settings a loaded drawing carries. */
export function loadedAnimation(event: EngineEvent): AnimationState {
  return {
    enabled: event.enabled === true,
    playing: false,
    fps: numberOr(event.fps, 12),
    onionFrames: numberOr(event.onion_frames, 1),
    onionOpacity: numberOr(event.onion_opacity, 0.45),
    colorTint: event.color_tint !== false,
    loopMode: LOOP_MODES.find((mode) => mode === event.loop_mode) ?? 'loop',
  };
}

/** The layers with the stroke, image and point counts a save reported for them. */
export function layersWithSavedCounts(layers: readonly LayerEntry[], reported: unknown): LayerEntry[] {
  const counts = new Map<string, { stroke_count?: number; image_count?: number; point_count?: number }>();
  if (Array.isArray(reported)) {
    for (const entry of reported as { id?: unknown }[]) {
      if (typeof entry.id === 'string') counts.set(entry.id, entry as { stroke_count?: number });
    }
  }
  return layers.map((layer) => {
    const count = counts.get(layer.id);
    return count
      ? {
          ...layer,
          strokeCount: numberOr(count.stroke_count, layer.strokeCount),
          imageCount: numberOr(count.image_count, layer.imageCount),
          pointCount: numberOr(count.point_count, layer.pointCount),
        }
      : layer;
  });
}

const OPAQUE_HEX = /^#([0-9a-f]{6})(ff)?$/i;

/** The opaque background colour a loaded project's metadata carries, as the screen writes colours. */
function storedBackgroundColor(metaJson: string): string | null {
  try {
    const parsed: unknown = JSON.parse(metaJson);
    const stored = typeof parsed === 'object' && parsed !== null ? (parsed as { backgroundColor?: unknown }).backgroundColor : null;
    const digits = typeof stored === 'string' ? OPAQUE_HEX.exec(stored)?.[1] : undefined;
    return digits === undefined ? null : `#${digits.toUpperCase()}`;
  } catch {
    return null;
  }
}

/**
 * What a loaded project changes on the screen; `settings` is set when the file carried its own
 * metadata, which then also chooses the brush.
 */
export function loadedProjectPatch(
  state: ScreenState,
  event: EngineEvent,
  engineBuild: string,
): { patch: Partial<ScreenState>; settings: CanvasSettings | null } {
  const metaJson = typeof event.meta_json === 'string' ? event.meta_json : '';
  const meta = parseLoadedProjectMeta(metaJson);
  const patch: Partial<ScreenState> = { hasContent: numberOr(event.stroke_count, 0) > 0 };
  if (!meta) return { patch, settings: null };
  const settings: CanvasSettings = {
    ...state.settings,
    ...(meta.drawGuide ? { drawGuide: meta.drawGuide } : {}),
    ...(meta.symmetry ? { symmetry: meta.symmetry } : {}),
    ...(meta.pressureSensitivity !== undefined ? { pressureSensitivity: meta.pressureSensitivity } : {}),
  };
  const saved = meta.brushSettings as Record<string, BrushOverrides>;
  Object.assign(patch, {
    title: meta.title,
    createdAt: meta.createdAt ?? state.createdAt,
    background: {
      color: storedBackgroundColor(metaJson) ?? state.background.color,
      enabled: !meta.transparentBackground,
    },
    settings,
    savedSettings: {
      drawGuide: settings.drawGuide,
      symmetry: settings.symmetry,
      pressureSensitivity: settings.pressureSensitivity,
    },
    recentBrushes: meta.recentBrushes,
    savedBrushSettings: saved,
    ...(meta.canvas ? { canvasWidth: meta.canvas.width, canvasHeight: meta.canvas.height } : {}),
  });
  const first = meta.recentBrushes[0];
  if (first !== undefined && findBrush(first) && brushAvailable(first, engineBuild)) {
    Object.assign(patch, {
      brushId: first,
      brushOverrides: saved[first] ?? {},
      brushAnimation: brushAnimationOf(first),
      eraser: false,
    });
  } else if (saved[state.brushId]) {
    patch.brushOverrides = saved[state.brushId];
  }
  return { patch, settings };
}
