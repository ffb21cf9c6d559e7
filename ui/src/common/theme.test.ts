// A component that reads a variable nobody defines gets no colour at all, silently: after a
// token is renamed, or when a change written against the old names is merged, this names the
// stale reads.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const SOURCE_ROOT = fileURLToPath(new URL('..', import.meta.url));
/** Set by Radix on its own elements while they are shown. */
const SET_BY_LIBRARIES = /^--radix-/;

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.(css|tsx?)$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) ? [path] : [];
  });
}

/** Reads without a fallback of names defined nowhere (`--x:` in a style sheet, `'--x':` inline). */
function undefinedReads(files: ReadonlyMap<string, string>): string[] {
  const defined = new Set<string>();
  const reads: string[] = [];
  for (const [file, text] of files) {
    for (const match of text.matchAll(/(--[\w-]+)['"]?(?:\s+as\s+string)?\s*\]?\s*:/g)) defined.add(match[1]!);
    // A read with a fallback is meant to work without a definition.
    for (const match of text.matchAll(/var\(\s*(--[\w-]+)\s*\)/g)) reads.push(`${file}: ${match[1]!}`);
  }
  return reads.filter((read) => {
    const name = read.slice(read.indexOf(': ') + 2);
    return !defined.has(name) && !SET_BY_LIBRARIES.test(name);
  });
}

describe('theme variables', () => {
  it('finds a read of a variable that is not defined, and accepts the ways the interface defines them', () => {
    const files = new Map([
      ['theme.css', ':root {\n  --panel: #28282b;\n}'],
      ['Card.css', '.card { background: var(--panel); color: var(--text-primary); left: var(--shift, 0px); }'],
      ['Screen.tsx', "const style = { '--dock-width': '10px', ['--bar' as string]: '2px' };"],
      ['Dock.css', '.dock { width: var(--dock-width); height: var(--bar); top: var(--radix-popover-content-available-height); }'],
    ]);
    expect(undefinedReads(files)).toEqual(['Card.css: --text-primary']);
  });

  it('reads only variables that the interface defines', () => {
    const files = new Map(sourceFiles(SOURCE_ROOT).map((path) => [relative(SOURCE_ROOT, path), readFileSync(path, 'utf8')]));
    expect(undefinedReads(files)).toEqual([]);
  });
});
