/** Keyboard maps of the canvas: the view's own keys and the keys the docks handle. */

export interface KeyInput {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  repeat?: boolean;
}

export type CanvasShortcut = 'undo' | 'redo' | 'fit' | 'zoomIn' | 'zoomOut';

/** Keys with Ctrl or Meta (and without Alt) that act on the view. */
export function shortcutFor(event: KeyInput): CanvasShortcut | null {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return null;
  const key = event.key.toLowerCase();
  if (key === 'z') return event.shiftKey ? 'redo' : 'undo';
  if (key === 'y' && !event.shiftKey) return 'redo';
  if (event.code === 'Digit0' || event.code === 'Numpad0') return 'fit';
  if (event.key === '+' || event.key === '=' || event.code === 'NumpadAdd') return 'zoomIn';
  if (event.key === '-' || event.code === 'NumpadSubtract') return 'zoomOut';
  return null;
}

export type WorkspaceShortcut =
  | { kind: 'tool'; tool: 'brush' | 'eraser' | 'fill' | 'eyedropper' | 'lasso' }
  | { kind: 'size'; direction: 1 | -1 }
  | { kind: 'opacity'; opacity: number }
  | { kind: 'newLayer' }
  | { kind: 'deleteSelection' }
  | { kind: 'toggleUi' }
  | { kind: 'help' }
  | { kind: 'closeHelp' };

/** Digit keys never set the opacity below this. */
export const KEYBOARD_OPACITY_FLOOR = 0.05;

const TOOL_KEYS: Readonly<Record<string, 'brush' | 'eraser' | 'fill' | 'eyedropper' | 'lasso'>> = {
  b: 'brush',
  e: 'eraser',
  g: 'fill',
  i: 'eyedropper',
  l: 'lasso',
};

const DIGIT_CODE = /^(?:Digit|Numpad)(\d)$/;

/** Keys of the canvas screen that the docks handle (tools, size, opacity, panels, dialogs). */
export function workspaceShortcutFor(event: KeyInput): WorkspaceShortcut | null {
  const command = event.ctrlKey || event.metaKey;
  if (event.altKey) return null;
  if (command) {
    return event.shiftKey && event.key.toLowerCase() === 'n' ? { kind: 'newLayer' } : null;
  }
  const tool = Object.hasOwn(TOOL_KEYS, event.key.toLowerCase())
    ? TOOL_KEYS[event.key.toLowerCase()]
    : undefined;
  if (tool) return { kind: 'tool', tool };
  if (event.key === '[' || event.code === 'BracketLeft') return { kind: 'size', direction: -1 };
  if (event.key === ']' || event.code === 'BracketRight') return { kind: 'size', direction: 1 };
  const digit = DIGIT_CODE.exec(event.code)?.[1] ?? (/^\d$/.test(event.key) ? event.key : undefined);
  if (digit !== undefined) {
    const value = Number(digit);
    return { kind: 'opacity', opacity: value === 0 ? 1 : Math.max(KEYBOARD_OPACITY_FLOOR, value / 10) };
  }
  if (event.key === 'Delete' || event.key === 'Backspace') return { kind: 'deleteSelection' };
  if (event.key === 'Tab') return event.repeat ? null : { kind: 'toggleUi' };
  if (event.key === '?' || event.key === 'F1') return { kind: 'help' };
  if (event.key === 'Escape') return { kind: 'closeHelp' };
  return null;
}

interface EditableCandidate {
  isContentEditable?: boolean;
  tagName?: string;
  type?: string;
}

/** Whether key presses on this target belong to text entry rather than the canvas. */
export function isEditableTarget(target: unknown): boolean {
  if (typeof target !== 'object' || target === null) return false;
  const element = target as EditableCandidate;
  if (element.isContentEditable) return true;
  const tag = element.tagName?.toUpperCase();
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  return tag === 'INPUT' && element.type !== 'range';
}
