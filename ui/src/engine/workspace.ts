/** The state the desktop docks share with the canvas controller, and the view command bus. */

export type WorkspaceTool = 'brush' | 'eraser' | 'lasso' | 'eyedropper' | 'fill' | (string & {});

export interface WorkspaceState {
  tool: WorkspaceTool;
  hidden: boolean;
  dockCollapsed: boolean;
  zoom: number;
  rotation: number;
}

export interface WorkspaceStore {
  get(): WorkspaceState;
  /** Merges; subscribers hear of it only when a field really changed. */
  set(patch: Partial<WorkspaceState>): void;
  subscribe(listener: (state: WorkspaceState) => void): () => void;
}

export function createWorkspaceStore(): WorkspaceStore {
  let state: WorkspaceState = { tool: 'brush', hidden: false, dockCollapsed: false, zoom: 1, rotation: 0 };
  const listeners = new Set<(state: WorkspaceState) => void>();
  return {
    get: () => state,
    set(patch) {
      const changed = (Object.keys(patch) as (keyof WorkspaceState)[]).some(
        (key) => patch[key] !== undefined && patch[key] !== state[key],
      );
      if (!changed) return;
      state = { ...state, ...patch };
      for (const listener of [...listeners]) listener(state);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export type ViewCommand = 'fit' | 'zoomIn' | 'zoomOut' | 'actualSize' | 'resetRotation';

export interface ViewCommands {
  send(command: ViewCommand): void;
  subscribe(listener: (command: ViewCommand) => void): () => void;
}

export function createViewCommands(): ViewCommands {
  const listeners = new Set<(command: ViewCommand) => void>();
  return {
    send(command) {
      for (const listener of [...listeners]) listener(command);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

export const workspace = createWorkspaceStore();
export const viewCommands = createViewCommands();
