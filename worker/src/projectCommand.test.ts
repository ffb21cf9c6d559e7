import { describe, expect, it } from 'vitest';
import { loadProjectPath } from './projectCommand';

describe('loadProjectPath', () => {
  it.each([
    ['a load command', '{"type":"LoadProjectFromFile","path":"/docs/p.scrivfile","padding":32}', '/docs/p.scrivfile'],
    ['another command naming it in a value', '{"type":"SetProjectId","id":"LoadProjectFromFile"}', undefined],
    ['a load command without a text path', '{"type":"LoadProjectFromFile","path":7}', undefined],
    ['a cut-off command', '{"type":"LoadProjectFromFile","path":"/docs/p', undefined],
    ['a JSON text that is not an object', '"LoadProjectFromFile"', undefined],
  ])('%s', (_case, json, path) => {
    expect(loadProjectPath(json)).toBe(path);
  });
});
