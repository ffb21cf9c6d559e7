// The web build's first page: one engine view on a blank canvas, drawn on with the default
// stroke configuration, with undo, redo, a choice between moving and still new strokes, and a
// fresh drawing. The canvas screen replaces it.
import { useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { getHost, injectedHost, setSelfTestLoader } from './host/host';
import { sendEngineCommand, type EngineEvent } from './engine/engineClient';
import { MorvoEngineCanvas } from './engine/MorvoEngineCanvas';
import { ShellReadySignal } from './shell/shellReady';

const BLANK_CANVAS = { width: 1280, height: 800 };
// The engine's default stroke animation; still strokes get no amplitude.
const STROKE_MOTION = { speed: 2, frequency: 0.3, wavelength: 1 };
const MOVING_AMPLITUDE = 3;

function sendStrokeMotion(still: boolean): void {
  sendEngineCommand({ type: 'SetAnimationParams', amplitude: still ? 0 : MOVING_AMPLITUDE, ...STROKE_MOTION });
}

interface PageState {
  renderer: string;
  canUndo: boolean;
  canRedo: boolean;
}

function applyEvents(state: PageState, events: EngineEvent[]): PageState {
  let next = state;
  for (const event of events) {
    if (event.type === 'RendererReady') {
      next = { ...next, renderer: `renderer: ${String(event.backend)} (${String(event.adapter)})` };
    } else if (event.type === 'RendererFailed') {
      next = { ...next, renderer: `renderer failed: ${String(event.message)}` };
    } else if (event.type === 'UndoRedoChanged') {
      next = { ...next, canUndo: event.can_undo === true, canRedo: event.can_redo === true };
    }
  }
  return next;
}

const TOOLBAR_STYLE = { position: 'fixed', top: 8, left: 8, display: 'flex', gap: 6 } as const;

function BlankCanvasPage() {
  const [drawing, setDrawing] = useState(1);
  const [state, setState] = useState<PageState>({ renderer: 'engine starting', canUndo: false, canRedo: false });
  const [still, setStill] = useState(false);
  const stillRef = useRef(still);
  stillRef.current = still;
  return (
    <>
      <MorvoEngineCanvas
        key={drawing}
        canvasWidth={BLANK_CANVAS.width}
        canvasHeight={BLANK_CANVAS.height}
        onEngineEvent={(events) => {
          // Every new view gets a fresh engine: it learns the page's stroke motion again.
          if (events.some((event) => event.type === 'RendererReady')) sendStrokeMotion(stillRef.current);
          setState((previous) => applyEvents(previous, events));
        }}
      />
      <div style={TOOLBAR_STYLE}>
        <button type="button" disabled={!state.canUndo} onClick={() => sendEngineCommand({ type: 'Undo' })}>
          Undo
        </button>
        <button type="button" disabled={!state.canRedo} onClick={() => sendEngineCommand({ type: 'Redo' })}>
          Redo
        </button>
        <button
          type="button"
          onClick={() => {
            sendStrokeMotion(!still);
            setStill(!still);
          }}
        >
          {still ? 'Draw moving strokes' : 'Draw still strokes'}
        </button>
        <button
          type="button"
          onClick={() => {
            setState({ renderer: 'engine starting', canUndo: false, canRedo: false });
            setDrawing((count) => count + 1);
          }}
        >
          New drawing
        </button>
      </div>
      <div id="engine-status">{state.renderer}</div>
    </>
  );
}

// The desktop shell's "--self-test" runs these checks once the host is built.
setSelfTestLoader(async () => (await import('./shell/selfTest')).run);
getHost();
// The self-test opens its own engine view; the page's view would compete for the one engine.
const selfTest = injectedHost()?.selfTest === true;
const root = document.getElementById('root');
if (root) {
  // No StrictMode: its doubled effects would hand the canvas surface to the worker twice.
  createRoot(root).render(
    <>
      {selfTest ? <p id="engine-status">self-test running</p> : <BlankCanvasPage />}
      <ShellReadySignal />
    </>,
  );
}
