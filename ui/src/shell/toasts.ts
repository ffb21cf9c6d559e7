// Short notices any screen can raise; the root layout shows them above every screen.
import { create } from 'zustand';
import type { ToastItem } from '../common/toasts/toastList';

interface ShellToastState {
  toasts: ToastItem[];
}

export const useShellToasts = create<ShellToastState>(() => ({ toasts: [] }));
let nextSerial = 1;

/** Shows an already translated text for a moment. */
export function showToast(text: string): void {
  useShellToasts.setState((state) => ({ toasts: [...state.toasts, { serial: nextSerial++, text }] }));
}

export function dismissToast(serial: number): void {
  useShellToasts.setState((state) => ({ toasts: state.toasts.filter((toast) => toast.serial !== serial) }));
}
