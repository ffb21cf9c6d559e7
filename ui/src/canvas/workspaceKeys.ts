// Which workspace shortcut a key press on the canvas screen stands for, if any.
import { isEditableTarget, workspaceShortcutFor, type KeyInput, type WorkspaceShortcut } from '../engine/shortcuts';

export interface KeyContext {
  /** The screen is laid out (not hidden behind another screen). */
  displayed: boolean;
  /** The keyboard focus ring shows on a control: Tab moves focus there. */
  focusRingShown: boolean;
}

export function workspaceKeyShortcut(
  event: KeyInput & { target: unknown },
  context: KeyContext,
): WorkspaceShortcut | null {
  if (!context.displayed || isEditableTarget(event.target)) return null;
  // Tab keeps moving the keyboard focus while a focus ring shows, and with Shift, so every
  // control stays reachable; otherwise it hides or shows the panels.
  if (event.key === 'Tab' && (event.shiftKey || context.focusRingShown)) return null;
  return workspaceShortcutFor(event);
}
