import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { panelStateOf } from '../screenState';
import type { CanvasSession } from '../session';
import type { PanelState } from '../../panels/contract';

/** The panels' view of the screen; a panel re-renders only when one of its fields changes. */
export function usePanelState(session: CanvasSession): PanelState {
  return useStore(
    session.store,
    useShallow((state) => panelStateOf(state, session.maxLayers, session.lowMemoryPreviews)),
  );
}
