import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import type { ScreenState } from '../screenState';
import type { CanvasSession } from '../session';

/** A slice of the screen's state; re-renders only when the slice changes (compared shallowly). */
export function useScreen<T>(session: CanvasSession, select: (state: ScreenState) => T): T {
  return useStore(session.store, useShallow(select));
}
