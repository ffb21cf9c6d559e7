import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { fitInsets, type Camera } from './camera';
import {
  CanvasController,
  type ControllerEngine,
  type ControllerEnvironment,
  type ControllerProperties,
  type CursorRing,
} from './canvasController';
import { observeDevicePixelRatio } from './devicePixelRatio';
import type { GestureMode } from './canvasInput';
import { engineClient, type EngineClient, type EngineEvent } from './engineClient';
import { viewCommands, workspace, type ViewCommands, type WorkspaceStore } from './workspace';

export interface MorvoEngineCanvasProps {
  canvasWidth: number;
  canvasHeight: number;
  tapUndoEnabled?: boolean;
  tapRedoEnabled?: boolean;
  gestureMode?: GestureMode;
  pencilOnly?: boolean;
  onEngineEvent?: (events: EngineEvent[]) => void;
  style?: CSSProperties;
}

const CANVAS_STYLE: CSSProperties = {
  position: 'absolute',
  inset: 0,
  width: '100%',
  height: '100%',
  display: 'block',
  touchAction: 'none',
  outline: 'none',
};

const RING_STYLE: CSSProperties = {
  position: 'absolute',
  left: 0,
  top: 0,
  display: 'none',
  borderRadius: '50%',
  boxSizing: 'border-box',
  border: '1px solid rgba(255, 255, 255, 0.9)',
  boxShadow: '0 0 0 1px rgba(0, 0, 0, 0.55), inset 0 0 0 1px rgba(0, 0, 0, 0.35)',
  pointerEvents: 'none',
  willChange: 'transform',
};

/** The page's environment for a controller: window keys, resize observer, workspace, ring. */
export function browserControllerEnvironment(
  canvas: () => HTMLCanvasElement | null,
  ring: () => HTMLDivElement | null,
  client: EngineClient = engineClient,
  store: WorkspaceStore = workspace,
  commands: ViewCommands = viewCommands,
): ControllerEnvironment {
  return {
    keyTarget: window,
    devicePixelRatio: () => window.devicePixelRatio,
    observeResize(element, callback) {
      let size: { width: number; height: number } | null = null;
      const observer = new ResizeObserver((entries) => {
        const box = entries.at(-1)?.contentRect;
        if (!box) return;
        size = { width: box.width, height: box.height };
        callback(box.width, box.height);
      });
      observer.observe(element);
      // Same CSS size, other device pixels: the surface must follow.
      const stopRatio = observeDevicePixelRatio(window, () => {
        if (size) callback(size.width, size.height);
      });
      return () => {
        observer.disconnect();
        stopRatio();
      };
    },
    fitInsets: () => fitInsets(store.get()),
    workspaceTool: () => store.get().tool,
    observeCursorInputs(callback) {
      const stopStore = store.subscribe(callback);
      const stopConfig = client.onStrokeConfigChange(callback);
      return () => {
        stopStore();
        stopConfig();
      };
    },
    onCameraChange: (camera: Camera) => store.set({ zoom: camera.scale, rotation: camera.rotation }),
    observeViewCommands: (callback) => commands.subscribe(callback),
    cursor: {
      setCss(name) {
        const element = canvas();
        if (element) element.style.cursor = name;
      },
      setRing(next: CursorRing | null) {
        const element = ring();
        if (!element) return;
        if (!next) {
          element.style.display = 'none';
          return;
        }
        element.style.display = 'block';
        element.style.width = `${next.diameter}px`;
        element.style.height = `${next.diameter}px`;
        element.style.transform = `translate(${next.x - next.diameter / 2}px, ${next.y - next.diameter / 2}px)`;
      },
    },
  };
}

/** One controller for the component's lifetime, attached to the canvas once. */
export function useCanvasController(
  create: () => CanvasController,
  canvas: React.RefObject<HTMLCanvasElement | null>,
  properties: Partial<ControllerProperties>,
): CanvasController {
  const [controller] = useState(create);
  controller.update(properties);
  useEffect(() => {
    const element = canvas.current;
    if (!element) return undefined;
    return controller.attach(element);
  }, [controller, canvas]);
  return controller;
}

/** The engine's view: one canvas filling its parent, and the brush-size ring above it. */
export function MorvoEngineCanvas(props: MorvoEngineCanvasProps) {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const ringRef = useRef<HTMLDivElement | null>(null);
  useCanvasController(
    () =>
      new CanvasController(
        engineClient satisfies ControllerEngine,
        { width: props.canvasWidth, height: props.canvasHeight },
        browserControllerEnvironment(
          () => canvasRef.current,
          () => ringRef.current,
        ),
      ),
    canvasRef,
    {
      tapUndoEnabled: props.tapUndoEnabled ?? true,
      tapRedoEnabled: props.tapRedoEnabled ?? true,
      gestureMode: props.gestureMode ?? 'camera',
      pencilOnly: props.pencilOnly ?? false,
      onEngineEvent: props.onEngineEvent,
    },
  );
  return (
    <div style={{ position: 'relative', width: '100%', height: '100%', overflow: 'hidden', ...props.style }}>
      <canvas ref={canvasRef} style={CANVAS_STYLE} tabIndex={-1} />
      <div ref={ringRef} style={RING_STYLE} />
    </div>
  );
}
