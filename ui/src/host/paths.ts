/**
 * Path rules shared by every caller of the file API. Paths use "/" only; a Windows-style drive
 * ("C:") is kept as the first component so the same rules serve both kinds of host path.
 */

const FILE_SCHEME_PREFIX = 'file://';
const LEADING_DRIVE = /^\/?([A-Za-z]:)(?:\/|$)/;
const DRIVE_ROOT = /^[A-Za-z]:\/$/;
const BARE_DRIVE = /^[A-Za-z]:$/;

export function normalizePath(path: string): string {
  let result = path.startsWith(FILE_SCHEME_PREFIX) ? path.slice(FILE_SCHEME_PREFIX.length) : path;
  result = result.replace(/\\/g, '/');
  result = result.replace(LEADING_DRIVE, '$1/');
  result = result.replace(/\/{2,}/g, '/');
  if (result.length > 1 && result.endsWith('/') && !DRIVE_ROOT.test(result)) {
    result = result.slice(0, -1);
  }
  return result;
}

export function joinPath(first: string, ...rest: string[]): string {
  return normalizePath([first, ...rest].join('/'));
}

export function dirname(path: string): string {
  const normalized = normalizePath(path);
  const lastSlash = normalized.lastIndexOf('/');
  if (lastSlash <= 0) {
    return normalized.startsWith('/') ? '/' : normalized;
  }
  const parent = normalized.slice(0, lastSlash);
  return BARE_DRIVE.test(parent) ? `${parent}/` : parent;
}

export function basename(path: string): string {
  const normalized = normalizePath(path);
  return normalized.slice(normalized.lastIndexOf('/') + 1);
}

/**
 * Whether `path` names `folder` or something below it. A path with a ".." component is never
 * inside: a textual prefix says nothing about where such a path really leads.
 */
export function isInside(path: string, folder: string): boolean {
  const normalizedPath = normalizePath(path);
  if (normalizedPath.split('/').includes('..')) {
    return false;
  }
  const normalizedFolder = normalizePath(folder);
  if (normalizedPath === normalizedFolder) {
    return true;
  }
  const prefix = normalizedFolder.endsWith('/') ? normalizedFolder : `${normalizedFolder}/`;
  return normalizedPath.startsWith(prefix);
}

export function fileUri(path: string): string {
  const normalized = normalizePath(path);
  return `${FILE_SCHEME_PREFIX}${normalized.startsWith('/') ? '' : '/'}${normalized}`;
}
