import { describe, expect, it } from 'vitest';
import { observeDevicePixelRatio } from './devicePixelRatio';

// A window whose resolution queries match only the current ratio, as a browser's do.
function fakeWindow(initialRatio: number) {
  const queries: { text: string; listeners: Set<() => void> }[] = [];
  const view = {
    devicePixelRatio: initialRatio,
    matchMedia(text: string) {
      const entry = { text, listeners: new Set<() => void>() };
      queries.push(entry);
      return {
        addEventListener: (_: string, listener: () => void) => entry.listeners.add(listener),
        removeEventListener: (_: string, listener: () => void) => entry.listeners.delete(listener),
      } as unknown as MediaQueryList;
    },
  };
  const changeRatio = (ratio: number) => {
    const stale = queries.filter((query) => query.listeners.size > 0);
    view.devicePixelRatio = ratio;
    for (const query of stale) for (const listener of [...query.listeners]) listener();
  };
  const listening = () => queries.filter((query) => query.listeners.size > 0).map((query) => query.text);
  return { view, changeRatio, listening };
}

describe('observeDevicePixelRatio', () => {
  it('reports every change of ratio and listens for the next one at the new ratio', () => {
    const { view, changeRatio, listening } = fakeWindow(1);
    let calls = 0;
    const stop = observeDevicePixelRatio(view, () => calls++);
    expect(listening()).toEqual(['(resolution: 1dppx)']);
    changeRatio(2);
    changeRatio(1.5);
    expect(calls).toBe(2);
    expect(listening()).toEqual(['(resolution: 1.5dppx)']);
    stop();
    expect(listening()).toEqual([]);
  });

  it('does nothing where resolution queries do not exist', () => {
    const stop = observeDevicePixelRatio({ devicePixelRatio: 2 }, () => {
      throw new Error('never called');
    });
    stop();
  });
});
