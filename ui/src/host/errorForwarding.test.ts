import { describe, expect, it, vi } from 'vitest';
import { installErrorForwarding, MAX_FORWARDED_ERRORS_PER_PAGE } from './errorForwarding';

function errorEvent(fields: Partial<ErrorEvent>): Event {
  return Object.assign(new Event('error'), fields);
}

function rejectionEvent(reason: unknown): Event {
  return Object.assign(new Event('unhandledrejection'), { reason });
}

function setUp() {
  const target = new EventTarget();
  const logError = vi.fn(async (_message: string) => undefined);
  const uninstall = installErrorForwarding(target, logError);
  return { target, logError, uninstall };
}

describe('uncaught error forwarding', () => {
  it('renders an error with its object as message and stack', () => {
    const { target, logError } = setUp();
    const error = new Error('boom');
    error.stack = 'Error: boom\n    at draw (app.js:3:7)';
    target.dispatchEvent(errorEvent({ error, message: 'Uncaught Error: boom' }));
    expect(logError).toHaveBeenCalledWith('[error] boom\nError: boom\n    at draw (app.js:3:7)');
  });

  it('renders an error without an object from the event message and location', () => {
    const { target, logError } = setUp();
    target.dispatchEvent(
      errorEvent({ error: 'thrown text', message: 'Script error.', filename: 'app.js', lineno: 12 }),
    );
    expect(logError).toHaveBeenCalledWith('[error] Script error. @ app.js:12');
  });

  it('renders unhandled rejections of errors and of other values', () => {
    const { target, logError } = setUp();
    const error = new Error('late');
    error.stack = 'Error: late\n    at x';
    target.dispatchEvent(rejectionEvent(error));
    target.dispatchEvent(rejectionEvent('plain reason'));
    target.dispatchEvent(rejectionEvent(undefined));
    expect(logError.mock.calls).toEqual([
      ['[unhandledrejection] late\nError: late\n    at x'],
      ['[unhandledrejection] plain reason'],
      ['[unhandledrejection] undefined'],
    ]);
  });

  it('sends at most 50 messages per page load, errors and rejections together', () => {
    const { target, logError } = setUp();
    for (let i = 0; i < 30; i++) {
      target.dispatchEvent(errorEvent({ message: `e${i}`, filename: 'a.js', lineno: i }));
      target.dispatchEvent(rejectionEvent(`r${i}`));
    }
    expect(logError).toHaveBeenCalledTimes(MAX_FORWARDED_ERRORS_PER_PAGE);
    expect(MAX_FORWARDED_ERRORS_PER_PAGE).toBe(50);
    expect(logError.mock.calls.at(-1)).toEqual(['[unhandledrejection] r24']);
  });

  it('survives a failing report and stops after uninstalling', async () => {
    const target = new EventTarget();
    const logError = vi.fn(async () => {
      throw new Error('host gone');
    });
    const uninstall = installErrorForwarding(target, logError);
    target.dispatchEvent(rejectionEvent('x'));
    await Promise.resolve();
    uninstall();
    target.dispatchEvent(rejectionEvent('y'));
    expect(logError).toHaveBeenCalledTimes(1);
  });
});
