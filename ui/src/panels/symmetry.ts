// Symmetry as stored with a drawing, read back defensively: stored metadata may come from an
// older version or be damaged, and the engine must only ever receive a valid configuration.
import type { Symmetry, SymmetryMode } from './contract';

export const MIN_SYMMETRY_BRANCHES = 2;
export const MAX_SYMMETRY_BRANCHES = 12;
export const DEFAULT_SYMMETRY_BRANCHES = 4;

export const SYMMETRY_MODES: readonly SymmetryMode[] = ['none', 'vertical', 'horizontal', 'quadrant', 'radial'];
export const DEFAULT_SYMMETRY: Symmetry = { mode: 'none', branches: DEFAULT_SYMMETRY_BRANCHES, rotational: false };

function isSymmetryMode(value: unknown): value is SymmetryMode {
  return SYMMETRY_MODES.includes(value as SymmetryMode);
}

/** A valid symmetry from whatever was stored: unknown modes dropped, branches rounded into 2–12. */
export function sanitizeSymmetry(stored: unknown): Symmetry {
  if (typeof stored !== 'object' || stored === null) return { ...DEFAULT_SYMMETRY };
  const record = stored as Record<string, unknown>;
  const branches =
    typeof record.branches === 'number' && Number.isFinite(record.branches)
      ? Math.min(MAX_SYMMETRY_BRANCHES, Math.max(MIN_SYMMETRY_BRANCHES, Math.round(record.branches)))
      : DEFAULT_SYMMETRY_BRANCHES;
  return {
    mode: isSymmetryMode(record.mode) ? record.mode : 'none',
    branches,
    rotational: record.rotational === true,
  };
}
