// The rows of the keyboard shortcuts dialog, in the order they are listed.
export interface ShortcutRow {
  keys: string;
  label: string;
  /** Said in parentheses after the label. */
  aside?: string;
}

export const SHORTCUT_ROWS: readonly ShortcutRow[] = [
  { keys: 'B · E · G · I · L', label: 'desktop.shortcuts.tools' },
  { keys: '[  ]', label: 'desktop.shortcuts.size' },
  { keys: '1 … 9, 0', label: 'desktop.shortcuts.opacity' },
  { keys: 'Space + drag', label: 'desktop.shortcuts.pan', aside: 'desktop.shortcuts.panAlt' },
  { keys: 'Ctrl + wheel · Ctrl + / −', label: 'desktop.shortcuts.zoom' },
  { keys: 'Ctrl + 0', label: 'desktop.shortcuts.fit' },
  { keys: 'Ctrl + Z · Ctrl + Y', label: 'desktop.shortcuts.undoRedo' },
  { keys: 'Ctrl + Shift + N', label: 'desktop.shortcuts.newLayer' },
  { keys: 'Delete', label: 'desktop.shortcuts.deleteSelection' },
  { keys: 'Tab', label: 'desktop.shortcuts.toggleUi' },
  { keys: '? · F1', label: 'desktop.shortcuts.help' },
];
