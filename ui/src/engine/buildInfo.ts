/** The engine build this interface was made for, and the features that need a newer one. */

export const EXPECTED_ENGINE_BUILD = 'engine-2026-11-04h';
export const NATURE_ENGINE_BUILD = 'engine-2026-10-24b';
export const PIXEL_ENGINE_BUILD = 'engine-2026-11-02m';
export const PIXEL_DUST_ENGINE_BUILD = 'engine-2026-11-04d';
export const BLEND_ENGINE_BUILD = 'engine-2026-11-04b';
export const THEME_ENGINE_BUILD = 'engine-2026-11-03c';
const SELECTION_TOOLS_BUILD = 'engine-2026-11-01a';
const LAYER_BUDGET_BUILD = 'engine-2026-11-02g';

const VALID_BUILD = /^engine-\d{4}-\d{2}-\d{2}/;

export function isValidEngineBuild(build: string): boolean {
  return VALID_BUILD.test(build);
}

function atLeast(build: string, threshold: string): boolean {
  return isValidEngineBuild(build) && build >= threshold;
}

export function engineSupportsSelectionTools(build: string): boolean {
  return atLeast(build, SELECTION_TOOLS_BUILD);
}

export function engineSupportsLayerBudget(build: string): boolean {
  return atLeast(build, LAYER_BUDGET_BUILD);
}

const BRUSH_BUILDS: Readonly<Record<string, string>> = {
  grass: NATURE_ENGINE_BUILD,
  rain: NATURE_ENGINE_BUILD,
  pixel: PIXEL_ENGINE_BUILD,
  pixelGlitch: PIXEL_ENGINE_BUILD,
  pixelDust: PIXEL_DUST_ENGINE_BUILD,
  blend: BLEND_ENGINE_BUILD,
  snow: THEME_ENGINE_BUILD,
  lightning: THEME_ENGINE_BUILD,
  butterflies: THEME_ENGINE_BUILD,
};

/** Whether a brush of a project may be restored on this engine build. */
export function brushAvailable(brushId: string, build: string): boolean {
  const threshold = Object.hasOwn(BRUSH_BUILDS, brushId) ? BRUSH_BUILDS[brushId] : undefined;
  return threshold === undefined || atLeast(build, threshold);
}
