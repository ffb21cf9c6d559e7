// A menu opened at a point (a right click) or under a button, kept 8 px inside the window;
// Escape, a choice or a click outside closes it.
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import type { ReactNode } from 'react';
import './AnchoredMenu.css';

export interface MenuAnchor {
  x: number;
  y: number;
}

export type MenuEntry =
  | { kind: 'item'; label: string; hint?: string; danger?: boolean; onSelect(): void }
  | { kind: 'label'; label: string }
  | { kind: 'separator' };

export interface AnchoredMenuProps {
  anchor: MenuAnchor;
  label: string;
  entries: readonly MenuEntry[];
  onClose(): void;
}

const WINDOW_MARGIN = 8;

export function AnchoredMenu({ anchor, label, entries, onClose }: AnchoredMenuProps) {
  return (
    <DropdownMenu.Root open onOpenChange={(open) => (open ? undefined : onClose())} modal={false}>
      <DropdownMenu.Trigger asChild>
        <span className="anchored-menu-anchor" style={{ left: anchor.x, top: anchor.y }} aria-hidden />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          className="anchored-menu"
          aria-label={label}
          side="bottom"
          align="start"
          sideOffset={4}
          collisionPadding={WINDOW_MARGIN}
          onCloseAutoFocus={(event) => event.preventDefault()}
        >
          {entries.map((entry, index) => menuEntry(entry, index))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

function menuEntry(entry: MenuEntry, index: number): ReactNode {
  if (entry.kind === 'separator') return <DropdownMenu.Separator key={index} className="anchored-menu-separator" />;
  if (entry.kind === 'label') {
    return (
      <DropdownMenu.Label key={index} className="anchored-menu-label">
        {entry.label}
      </DropdownMenu.Label>
    );
  }
  return (
    <DropdownMenu.Item
      key={index}
      className="anchored-menu-item"
      data-danger={entry.danger || undefined}
      onSelect={() => entry.onSelect()}
    >
      <span>{entry.label}</span>
      {entry.hint && <kbd className="anchored-menu-hint">{entry.hint}</kbd>}
    </DropdownMenu.Item>
  );
}
