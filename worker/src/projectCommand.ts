// The one command that both sides of the worker look inside: `LoadProjectFromFile` names a file
// that the interface puts into the engine's table first and the worker takes out afterwards.

const LOAD_PROJECT = '"LoadProjectFromFile"';

/** The `path` of a `LoadProjectFromFile` command text; undefined for any other text. */
export function loadProjectPath(json: string): string | undefined {
  // Most commands are strokes and camera moves: skip the parse unless the name is there.
  if (!json.includes(LOAD_PROJECT)) return undefined;
  try {
    const command: unknown = JSON.parse(json);
    if (typeof command !== 'object' || command === null) return undefined;
    const { type, path } = command as Record<string, unknown>;
    return type === 'LoadProjectFromFile' && typeof path === 'string' ? path : undefined;
  } catch {
    return undefined;
  }
}
