// The canvas screen: one open drawing, the engine's view of it and the workspace around it.
import { PanelsTopLeft } from 'lucide-react';
import { useEffect, useRef, useState, type CSSProperties, type ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import { IconButton } from '../common/controls';
import { storage } from '../common/kv';
import { EXPECTED_ENGINE_BUILD } from '../engine/buildInfo';
import {
  DOCK_COLLAPSED_WIDTH,
  DOCK_WIDTH,
  LEFT_DOCK_WIDTH,
  OPTIONS_BAR_HEIGHT,
  STATUS_BAR_HEIGHT,
} from '../engine/camera';
import { AnimatedExports } from '../engine/animatedExport';
import { canEncodeMp4, engineClient, saveEngineProjectFile, sendEngineCommand } from '../engine/engineClient';
import { MorvoEngineCanvas } from '../engine/MorvoEngineCanvas';
import { workspace } from '../engine/workspace';
import { ExportTool } from '../export/ExportTool';
import { ExportRequests } from '../export/requests';
import { getHost } from '../host/host';
import { i18n } from '../i18n/i18n';
import { pageLibrary } from '../library/pageLibrary';
import type { ProjectLibrary } from '../library/projects';
import {
  AnimationToolPopover,
  BrushesCard,
  ColorCard,
  FrameTimeline,
  LayersCard,
  SettingsPopover,
} from '../panels';
import { routeProjectId, type CanvasRoute } from './route';
import { gestureModeOf, initialScreenState, workspaceToolOf, type OpenPanel } from './screenState';
import { CanvasSession } from './session';
import { workspaceKeyShortcut } from './workspaceKeys';
import { EyedropperLoupe, LassoBar, PlacementBar } from './screen/FloatingBars';
import { ImportImagePopover } from './screen/ImportImagePopover';
import { LeftDock } from './screen/LeftDock';
import { OptionsBar } from './screen/OptionsBar';
import { RightDock } from './screen/RightDock';
import { HiddenLayerDialog, ShortcutsDialog } from './screen/ScreenDialogs';
import { ScreenToasts } from './screen/ScreenToasts';
import { StatusBar } from './screen/StatusBar';
import { prefersReducedMotion, TransitionOverlay, type OriginRect } from './screen/TransitionOverlay';
import { usePanelState } from './screen/usePanelState';
import { useScreen } from './screen/useScreen';
import { OPEN_ZOOM_MS, TransitionTimeline, type OverlayState } from './transition';
import './CanvasScreen.css';

// The panels' room comes from the numbers the view's fit uses, so the two always agree.
const LAYOUT_VARIABLES = {
  '--left-dock-width': `${LEFT_DOCK_WIDTH}px`,
  '--options-bar-height': `${OPTIONS_BAR_HEIGHT}px`,
  '--status-bar-height': `${STATUS_BAR_HEIGHT}px`,
} as CSSProperties;

const PENCIL_ONLY_KEY = 'canvas-pencil-only';
const ROTATE_KEY = 'canvas-rotate';

export interface CanvasScreenProps {
  route: CanvasRoute;
  /** Where the drawing was chosen, for the opening zoom. */
  origin?: OriginRect | null;
  onBack(): void;
}

function log(text: string): void {
  console.info(text);
}

function createSession(
  route: CanvasRoute,
  library: ProjectLibrary,
  view: () => HTMLElement | null,
  transition: () => TransitionTimeline | null,
): CanvasSession {
  const projectId = routeProjectId(route, log);
  const settings = storage();
  const state = initialScreenState(route, {
    now: Date.now(),
    newProjectId: crypto.randomUUID(),
    ...(projectId !== undefined ? { projectId } : {}),
    pencilOnly: settings.getBoolean(PENCIL_ONLY_KEY) ?? false,
    rotateCanvas: settings.getBoolean(ROTATE_KEY) ?? true,
  });
  return new CanvasSession(
    state,
    {
      engine: {
        send: sendEngineCommand,
        setStrokeConfig: (config) => engineClient.setStrokeConfig(config),
        saveProjectFile: saveEngineProjectFile,
        assignedProjectId: () => engineClient.assignedProjectId,
        assignProject: (id) => {
          engineClient.assignedProjectId = id;
        },
        observeEvents: (observer) => engineClient.observe(observer),
      },
      library,
      memoryBytes: getHost().totalMemoryBytes,
      engineBuild: EXPECTED_ENGINE_BUILD,
      log,
      translate: (key, values) => i18n.t(key, values),
      viewSize: () => {
        const box = view()?.getBoundingClientRect();
        return { width: box?.width ?? window.innerWidth, height: box?.height ?? window.innerHeight };
      },
      transition: {
        loadingStarted: () => transition()?.loadingStarted(),
        canvasReady: () => transition()?.canvasReady(),
        release: () => transition()?.release(),
      },
      storeSetting: (key, value) => settings.set(key, value),
      now: () => Date.now(),
      randomId: () => crypto.randomUUID(),
    },
    { startFrames: route.frames },
  );
}

/** Keys of the workspace, unless typing or the screen is not shown. */
function useWorkspaceKeys(session: CanvasSession, root: React.RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const keyDown = (event: KeyboardEvent) => {
      const focused = document.activeElement;
      const shortcut = workspaceKeyShortcut(event, {
        displayed: (root.current?.getClientRects().length ?? 0) > 0,
        focusRingShown: focused instanceof HTMLElement && focused.matches(':focus-visible'),
      });
      if (shortcut && session.applyShortcut(shortcut)) event.preventDefault();
    };
    window.addEventListener('keydown', keyDown);
    return () => window.removeEventListener('keydown', keyDown);
  }, [session, root]);
}

/** Keeps the view's shared workspace (cursor tool, panel room for the fit) in step. */
function useWorkspaceSync(session: CanvasSession): void {
  useEffect(() => {
    const sync = () => {
      const state = session.state;
      workspace.set({ tool: workspaceToolOf(state), hidden: state.panelsHidden, dockCollapsed: state.dockCollapsed });
    };
    sync();
    return session.store.subscribe(sync);
  }, [session]);
}

export function CanvasScreen({ route, origin = null, onBack }: CanvasScreenProps) {
  const { t } = useTranslation();
  const rootRef = useRef<HTMLDivElement | null>(null);
  const viewRef = useRef<HTMLDivElement | null>(null);
  const timelineRef = useRef<TransitionTimeline | null>(null);
  const [library] = useState(pageLibrary);
  const [reducedMotion] = useState(prefersReducedMotion);
  const [overlay, setOverlay] = useState<OverlayState>({ shown: true, leaving: false, loader: false });
  if (timelineRef.current === null) {
    timelineRef.current = new TransitionTimeline(setOverlay, origin && !reducedMotion ? OPEN_ZOOM_MS : 0);
  }
  const [session] = useState(() => createSession(route, library, () => viewRef.current, () => timelineRef.current));
  const [thumbnail] = useState(() => library.getProjectThumbnail(session.state.projectId) ?? null);
  const [exportRequests] = useState(() => new ExportRequests(sendEngineCommand));
  const [animatedExports] = useState(() => new AnimatedExports(engineClient));

  useEffect(() => {
    session.mount();
    return () => {
      void session.unmount();
      exportRequests.dispose();
      timelineRef.current?.dispose();
    };
  }, [session, exportRequests]);
  useWorkspaceSync(session);
  useWorkspaceKeys(session, rootRef);

  const panelState = usePanelState(session);
  const brushesTab = useScreen(session, (s) => s.brushesTab);
  const view = useScreen(session, (s) => ({
    gestureMode: gestureModeOf(s),
    pencilOnly: s.settings.pencilOnly,
    doubleTapUndo: s.settings.doubleTapUndo,
    tripleTapRedo: s.settings.tripleTapRedo,
    panelsHidden: s.panelsHidden,
    placing: s.importingImage,
    dockCollapsed: s.dockCollapsed,
    openPanel: s.openPanel,
    frameByFrame: s.animation.enabled,
    canvasWidth: s.canvasWidth,
    canvasHeight: s.canvasHeight,
    backgroundEnabled: s.background.enabled,
  }));

  const back = () => {
    void session.focusLost();
    onBack();
  };

  const popoverProps = (panel: Exclude<OpenPanel, null>) => ({
    state: panelState,
    handlers: session.handlers,
    open: view.openPanel === panel,
    onOpenChange: (open: boolean) => session.setOpenPanel(open ? panel : null),
  });
  const toolPopover = (panel: OpenPanel, tile: ReactElement) => {
    switch (panel) {
      case 'importImage':
        return <ImportImagePopover session={session}>{tile}</ImportImagePopover>;
      case 'settings':
        return <SettingsPopover trigger={tile} {...popoverProps('settings')} />;
      case 'animation':
        return <AnimationToolPopover trigger={tile} {...popoverProps('animation')} />;
      case 'export':
        return tile;
      default:
        return null;
    }
  };

  return (
    <div
      ref={rootRef}
      className={`canvas-screen${view.placing ? ' canvas-screen--placing' : ''}`}
      style={{
        ...LAYOUT_VARIABLES,
        ['--right-dock-width' as string]: `${view.dockCollapsed ? DOCK_COLLAPSED_WIDTH : DOCK_WIDTH}px`,
      }}
      onPointerDownCapture={(event) => {
        // A drawing stroke ends any text or control focus, so the workspace keys reach the screen.
        const focused = document.activeElement;
        if (event.target instanceof HTMLCanvasElement && focused instanceof HTMLElement) focused.blur();
      }}
    >
      <div ref={viewRef} className="canvas-screen__view">
        <MorvoEngineCanvas
          canvasWidth={route.width}
          canvasHeight={route.height}
          gestureMode={view.gestureMode}
          pencilOnly={view.pencilOnly}
          tapUndoEnabled={view.doubleTapUndo}
          tapRedoEnabled={view.tripleTapRedo}
          onEngineEvent={(events) => {
            session.handleEvents(events);
            exportRequests.handleEvents(events);
            animatedExports.handleEvents(events);
          }}
        />
        <EyedropperLoupe session={session} />
      </div>
      {view.panelsHidden ? (
        <IconButton
          className="canvas-screen__show-panels"
          label={t('desktop.showPanels')}
          onClick={() => session.setPanelsHidden(false)}
          icon={<PanelsTopLeft size={18} />}
        />
      ) : (
        <div className="canvas-screen__panels" inert={view.placing}>
          <LeftDock
            session={session}
            onBack={back}
            colorPanel={<ColorCard state={panelState} handlers={session.handlers} />}
            renderToolPopover={toolPopover}
          />
          <div className="canvas-screen__options">
            <OptionsBar session={session} />
          </div>
          <RightDock
            session={session}
            layersPanel={<LayersCard state={panelState} handlers={session.handlers} />}
            brushesPanel={
              <BrushesCard
                state={panelState}
                handlers={session.handlers}
                tab={brushesTab}
                onTabChange={(tab) => session.setBrushesTab(tab)}
              />
            }
          />
          <StatusBar session={session} />
        </div>
      )}
      {view.frameByFrame ? (
        <div className="canvas-screen__timeline">
          <FrameTimeline
            state={panelState}
            handlers={session.handlers}
            onOpenAnimationTool={() => session.setOpenPanel('animation')}
          />
        </div>
      ) : null}
      <LassoBar session={session} />
      <PlacementBar session={session} />
      <ShortcutsDialog session={session} />
      <HiddenLayerDialog session={session} />
      <ScreenToasts session={session} />
      <ExportTool
        open={view.openPanel === 'export'}
        onOpenChange={(open) => session.setOpenPanel(open ? 'export' : null)}
        canvas={{ width: view.canvasWidth, height: view.canvasHeight }}
        frameByFrame={view.frameByFrame}
        backgroundEnabled={view.backgroundEnabled}
        canEncodeMp4={canEncodeMp4()}
        requests={exportRequests}
        animated={animatedExports}
      />
      <TransitionOverlay state={overlay} origin={origin} thumbnail={thumbnail} reducedMotion={reducedMotion} />
    </div>
  );
}
