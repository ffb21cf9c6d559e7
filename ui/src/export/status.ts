// The export status the status pill shows. The transitions are pure; `ExportStatus` holds the
// one current state, the running export's cancel action and the single listener (the pill).

export type ExportPhase = 'idle' | 'loading' | 'done' | 'error';

export interface ExportStatusState {
  phase: ExportPhase;
  determinate: boolean;
  /** 0..1, meaningful while loading and determinate. */
  progress: number;
  /** True only while the running export can still be cancelled. */
  cancellable: boolean;
  doneKind: 'ready' | null;
  /** The failure text, in the error phase. */
  message: string;
}

export const IDLE_STATUS: ExportStatusState = {
  phase: 'idle',
  determinate: false,
  progress: 0,
  cancellable: false,
  doneKind: null,
  message: '',
};

/** The pill hides itself this long after an export finished or failed. */
export const DONE_HIDE_MS = 1600;
export const ERROR_HIDE_MS = 3000;

export type StatusAction =
  | { kind: 'start'; determinate: boolean; cancellable: boolean }
  | { kind: 'progress'; value: number }
  | { kind: 'lockCancel' }
  | { kind: 'cancel' }
  | { kind: 'fileReady' }
  | { kind: 'done' }
  | { kind: 'fail'; message: string }
  | { kind: 'dismiss' };

function clampProgress(value: number): number {
  return Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0;
}

/** The state after an action; an action that does not apply leaves the state as it is. */
export function nextStatus(state: ExportStatusState, action: StatusAction): ExportStatusState {
  switch (action.kind) {
    case 'start':
      return { ...IDLE_STATUS, phase: 'loading', determinate: action.determinate, cancellable: action.cancellable };
    case 'progress':
      return state.phase === 'loading' ? { ...state, progress: clampProgress(action.value) } : state;
    case 'lockCancel':
      return state.cancellable ? { ...state, cancellable: false } : state;
    case 'cancel':
      return state.cancellable ? IDLE_STATUS : state;
    case 'fileReady':
    case 'done':
      return { ...IDLE_STATUS, phase: 'done', doneKind: 'ready', progress: 1 };
    case 'fail':
      return { ...IDLE_STATUS, phase: 'error', message: action.message };
    case 'dismiss':
      return state.phase === 'loading' ? state : IDLE_STATUS;
  }
}

export type CancelAction = (progress: number) => void;

export class ExportStatus {
  private current: ExportStatusState = IDLE_STATUS;
  private cancelAction: CancelAction | null = null;
  private listener: ((state: ExportStatusState) => void) | null = null;

  get state(): ExportStatusState {
    return this.current;
  }

  /** The one listener; a later one replaces it. Returns its removal. */
  listen(listener: (state: ExportStatusState) => void): () => void {
    this.listener = listener;
    return () => {
      if (this.listener === listener) this.listener = null;
    };
  }

  start(options: { determinate: boolean; onCancel?: CancelAction }): void {
    this.cancelAction = options.onCancel ?? null;
    this.apply({ kind: 'start', determinate: options.determinate, cancellable: this.cancelAction !== null });
  }

  progress(value: number): void {
    this.apply({ kind: 'progress', value });
  }

  lockCancel(): void {
    this.cancelAction = null;
    this.apply({ kind: 'lockCancel' });
  }

  /** The pill's cancel button: runs the cancel action with the progress reached, then idle. */
  cancel(): void {
    const action = this.cancelAction;
    if (!action || !this.current.cancellable) return;
    const progress = this.current.progress;
    this.cancelAction = null;
    this.apply({ kind: 'cancel' });
    action(progress);
  }

  fileReady(): void {
    this.finish({ kind: 'fileReady' });
  }

  done(): void {
    this.finish({ kind: 'done' });
  }

  fail(message: string): void {
    this.finish({ kind: 'fail', message });
  }

  dismiss(): void {
    this.apply({ kind: 'dismiss' });
  }

  private finish(action: StatusAction): void {
    this.cancelAction = null;
    this.apply(action);
  }

  private apply(action: StatusAction): void {
    const next = nextStatus(this.current, action);
    if (next === this.current) return;
    this.current = next;
    this.listener?.(next);
  }
}

/** The page's one export status. */
export const exportStatus = new ExportStatus();
