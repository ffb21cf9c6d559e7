// The dialogs that belong to the whole interface rather than one screen. Any screen opens them;
// the root layout shows them.
import { create } from 'zustand';

export type ShellDialog = 'about' | 'whatsNew' | null;

interface ShellDialogState {
  open: ShellDialog;
}

export const useShellDialogs = create<ShellDialogState>(() => ({ open: null }));

export function openAbout(): void {
  useShellDialogs.setState({ open: 'about' });
}

export function openWhatsNew(): void {
  useShellDialogs.setState({ open: 'whatsNew' });
}

export function closeShellDialog(): void {
  useShellDialogs.setState({ open: null });
}
