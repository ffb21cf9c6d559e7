import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { GalleryHorizontal, Pause, Play, Plus, Rotate3d, Settings2 } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { IconButton } from '../common/controls';
import type { AnimationState, LayerEntry, PanelHandlers, PanelState } from './contract';
import {
  FPS_CHOICES,
  FRAME_DRAG_THRESHOLD,
  FRAME_LONG_PRESS_MS,
  frameDropIndex,
  scrubbedFrame,
  stripScrollFor,
  wheelAngle,
  wheelFocusAfterDrag,
  WHEEL_PX_PER_SLOT,
} from './frameTimeline';
import { readTimelineLayout, writeTimelineLayout, type TimelineLayout } from './panelStore';
import './FrameTimeline.css';

export interface FrameTimelineProps {
  state: PanelState;
  handlers: PanelHandlers;
  /** The settings button opens the animation tool. */
  onOpenAnimationTool(): void;
}

/** Radius of the wheel's arc, from the play button to the frames' centres. */
const WHEEL_RADIUS = 118;

interface FrameActions {
  frames: readonly LayerEntry[];
  thumbnails: Readonly<Record<string, string>>;
  activeIndex: number;
  playingIndex: number | null;
  select(index: number): void;
  reorder(from: number, to: number): void;
  duplicate(index: number): void;
  remove(index: number): void;
}

/** Frame-by-frame controls: each layer is a frame, in layer order. */
export function FrameTimeline({ state, handlers, onOpenAnimationTool }: FrameTimelineProps) {
  const { t } = useTranslation();
  const [layout, setLayout] = useState<TimelineLayout>(() => readTimelineLayout());
  const animation = state.animation;
  const frames = state.layers;
  const count = frames.length;
  const activeIndex = Math.max(0, frames.findIndex((layer) => layer.id === state.activeLayerId));
  const playingIndex = animation.playing && state.playhead !== null ? state.playhead : null;

  const sendAnimation = (patch: Partial<AnimationState>): void => handlers.changeAnimation({ ...animation, ...patch });
  // Every change to the frames stops playback first, so the edit lands on the frame the user sees.
  const stopped = (action: () => void) => (): void => {
    if (animation.playing) sendAnimation({ playing: false });
    action();
  };
  const actions: FrameActions = {
    frames,
    thumbnails: state.layerThumbnails,
    activeIndex,
    playingIndex,
    select: (index) => {
      const layer = frames[index];
      if (layer) stopped(() => handlers.setActiveLayer(layer.id))();
    },
    reorder: (from, to) => stopped(() => handlers.reorderLayer(from, to))(),
    duplicate: (index) => {
      const layer = frames[index];
      if (layer) stopped(() => handlers.duplicateLayer(layer.id))();
    },
    remove: (index) => {
      const layer = frames[index];
      if (layer && count > 1) stopped(() => handlers.deleteLayer(layer.id))();
    },
  };
  const chooseLayout = (next: TimelineLayout): void => {
    writeTimelineLayout(next);
    setLayout(next);
  };

  const playButton = (
    <IconButton
      className="frame-timeline-play"
      label={t(animation.playing ? 'canvas.pause' : 'canvas.play')}
      icon={animation.playing ? <Pause /> : <Play />}
      disabled={count < 2}
      onClick={() => sendAnimation({ playing: !animation.playing })}
    />
  );
  const atLimit = count >= state.maxLayers;

  return (
    <section className="frame-timeline" data-layout={layout} aria-label={t('canvas.timeline')}>
      {layout === 'strip' ? (
        <>
          {playButton}
          <FrameStrip actions={actions} />
        </>
      ) : (
        <FrameWheel actions={actions} center={playButton} />
      )}
      <div className="frame-timeline-tools">
        <button
          type="button"
          className="frame-timeline-add"
          data-dimmed={atLimit || undefined}
          aria-label={t('canvas.addFrame')}
          onClick={stopped(handlers.addLayer)}
        >
          <Plus aria-hidden />
        </button>
        <FpsMenu fps={animation.fps} onChoose={(fps) => sendAnimation({ fps })} />
        <IconButton label={t('canvas.frameSettings')} icon={<Settings2 />} size="sm" onClick={onOpenAnimationTool} />
        <IconButton
          label={t(layout === 'strip' ? 'canvas.wheelLayout' : 'canvas.stripLayout')}
          icon={layout === 'strip' ? <Rotate3d /> : <GalleryHorizontal />}
          size="sm"
          onClick={() => chooseLayout(layout === 'strip' ? 'wheel' : 'strip')}
        />
      </div>
    </section>
  );
}

function FpsMenu({ fps, onChoose }: { fps: number; onChoose(fps: number): void }) {
  const { t } = useTranslation();
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger asChild>
        <button type="button" className="frame-timeline-fps" aria-label={`${t('canvas.frameRate')}: ${fps} ${t('canvas.fpsUnit')}`}>
          {fps} {t('canvas.fpsUnit')}
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="frame-menu" side="top" sideOffset={6}>
          <DropdownMenu.RadioGroup value={String(fps)} onValueChange={(value) => onChoose(Number(value))}>
            {FPS_CHOICES.map((choice) => (
              <DropdownMenu.RadioItem key={choice} className="frame-menu-item" value={String(choice)}>
                {choice} {t('canvas.fpsUnit')}
              </DropdownMenu.RadioItem>
            ))}
          </DropdownMenu.RadioGroup>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

interface Press {
  index: number;
  startX: number;
  dx: number;
  pickedUp: boolean;
  moved: boolean;
}

/** Press, long press and drag on a frame: a short press selects, a long press picks it up. */
function useFramePress(actions: FrameActions, openMenu: (index: number) => void) {
  const [press, setPress] = useState<Press | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const onPointerDown = (index: number, event: PointerEvent<HTMLElement>): void => {
    if (event.button !== 0) return;
    // Keeps the menu trigger from opening on press: the menu opens on a release without a move.
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    clearTimeout(timer.current);
    setPress({ index, startX: event.clientX, dx: 0, pickedUp: false, moved: false });
    timer.current = setTimeout(() => setPress((current) => (current ? { ...current, pickedUp: true } : current)), FRAME_LONG_PRESS_MS);
  };
  const onPointerMove = (event: PointerEvent<HTMLElement>): void => {
    setPress((current) => {
      if (!current?.pickedUp) return current;
      const dx = event.clientX - current.startX;
      return { ...current, dx, moved: current.moved || Math.abs(dx) > FRAME_DRAG_THRESHOLD };
    });
  };
  const onPointerUp = (event: PointerEvent<HTMLElement>): void => {
    clearTimeout(timer.current);
    const current = press;
    setPress(null);
    if (!current) return;
    if (!current.pickedUp) actions.select(current.index);
    else if (current.moved) {
      const to = frameDropIndex(current.index, event.clientX - current.startX, actions.frames.length);
      if (to !== current.index) actions.reorder(current.index, to);
    } else openMenu(current.index);
  };
  const onPointerCancel = (): void => {
    clearTimeout(timer.current);
    setPress(null);
  };
  return { press, onPointerDown, onPointerMove, onPointerUp, onPointerCancel };
}

function FrameStrip({ actions }: { actions: FrameActions }) {
  const { t } = useTranslation();
  const scroller = useRef<HTMLDivElement>(null);
  const [menuFor, setMenuFor] = useState<number | null>(null);
  const { press, ...pointer } = useFramePress(actions, setMenuFor);
  const count = actions.frames.length;
  const target = press?.moved ? frameDropIndex(press.index, press.dx, count) : null;

  useEffect(() => {
    scroller.current?.scrollTo?.({ left: stripScrollFor(actions.activeIndex), behavior: 'smooth' });
  }, [actions.activeIndex]);

  const scrub = (event: PointerEvent<HTMLDivElement>): void => {
    const rect = event.currentTarget.getBoundingClientRect();
    if (rect.width <= 0) return;
    const index = scrubbedFrame((event.clientX - rect.left) / rect.width, count);
    if (index !== actions.activeIndex) actions.select(index);
  };
  const scrubbing = useRef(false);
  const onScrubKey = (event: KeyboardEvent<HTMLDivElement>): void => {
    const step = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
    if (step === 0) return;
    event.preventDefault();
    const index = Math.min(count - 1, Math.max(0, actions.activeIndex + step));
    if (index !== actions.activeIndex) actions.select(index);
  };

  return (
    <div className="frame-strip">
      <div className="frame-strip-row" ref={scroller}>
        {actions.frames.map((layer, index) => (
          <FrameThumb
            key={layer.id}
            layer={layer}
            index={index}
            actions={actions}
            menuOpen={menuFor === index}
            onMenuOpenChange={(open) => setMenuFor(open ? index : null)}
            pointer={pointer}
            lifted={press?.index === index && press.pickedUp}
            offset={press?.index === index && press.moved ? press.dx : 0}
            dropMark={target !== null && target !== press?.index && target === index ? (target > (press?.index ?? 0) ? 'after' : 'before') : null}
          />
        ))}
      </div>
      <div
        className="frame-strip-scrubber"
        role="slider"
        tabIndex={0}
        aria-label={t('canvas.frameScrubber')}
        aria-valuemin={1}
        aria-valuemax={Math.max(1, count)}
        aria-valuenow={actions.activeIndex + 1}
        aria-valuetext={t('canvas.frameScrubberValue', { number: actions.activeIndex + 1, count })}
        onKeyDown={onScrubKey}
        onPointerDown={(event) => {
          if (event.button !== 0) return;
          scrubbing.current = true;
          event.currentTarget.setPointerCapture?.(event.pointerId);
          scrub(event);
        }}
        onPointerMove={(event) => scrubbing.current && scrub(event)}
        onPointerUp={() => (scrubbing.current = false)}
        onPointerCancel={() => (scrubbing.current = false)}
      >
        <span className="frame-strip-scrubber-thumb" style={{ left: `${count > 0 ? ((actions.activeIndex + 0.5) / count) * 100 : 0}%` }} />
      </div>
    </div>
  );
}

interface FrameThumbProps {
  layer: LayerEntry;
  index: number;
  actions: FrameActions;
  menuOpen: boolean;
  onMenuOpenChange(open: boolean): void;
  pointer: Omit<ReturnType<typeof useFramePress>, 'press'>;
  lifted: boolean;
  offset: number;
  dropMark: 'before' | 'after' | null;
}

function FrameThumb({ layer, index, actions, menuOpen, onMenuOpenChange, pointer, lifted, offset, dropMark }: FrameThumbProps) {
  const { t } = useTranslation();
  const thumbnail = actions.thumbnails[layer.id];
  return (
    <DropdownMenu.Root open={menuOpen} onOpenChange={onMenuOpenChange}>
      <DropdownMenu.Trigger asChild>
        <button
          type="button"
          className="frame-thumb"
          aria-label={t('canvas.frame', { number: index + 1 })}
          aria-current={index === actions.activeIndex || undefined}
          aria-haspopup="menu"
          data-active={index === actions.activeIndex || undefined}
          data-playing={index === actions.playingIndex || undefined}
          data-lifted={lifted || undefined}
          data-drop={dropMark ?? undefined}
          style={offset !== 0 ? { transform: `translateX(${offset}px)` } : undefined}
          onPointerDown={(event) => pointer.onPointerDown(index, event)}
          onPointerMove={pointer.onPointerMove}
          onPointerUp={pointer.onPointerUp}
          onPointerCancel={pointer.onPointerCancel}
          onContextMenu={(event) => event.preventDefault()}
          onKeyDown={(event) => {
            // Enter and Space select like a press; the menu key (or Shift+F10) opens the menu.
            if (event.key === 'Enter' || event.key === ' ') {
              event.preventDefault();
              actions.select(index);
            } else if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) {
              event.preventDefault();
              onMenuOpenChange(true);
            } else if (event.key === 'ArrowDown') event.preventDefault();
          }}
        >
          {thumbnail && <img src={thumbnail} alt="" draggable={false} />}
          <span className="frame-thumb-number">{index + 1}</span>
        </button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="frame-menu" side="top" sideOffset={6} aria-label={t('canvas.frameMenu', { number: index + 1 })}>
          <DropdownMenu.Item className="frame-menu-item" onSelect={() => actions.duplicate(index)}>
            {t('canvas.duplicateFrame')}
          </DropdownMenu.Item>
          <DropdownMenu.Item className="frame-menu-item" disabled={actions.frames.length <= 1} onSelect={() => actions.remove(index)}>
            {t('canvas.deleteFrame')}
          </DropdownMenu.Item>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}

function FrameWheel({ actions, center }: { actions: FrameActions; center: ReactNode }) {
  const { t } = useTranslation();
  const count = actions.frames.length;
  const [drag, setDrag] = useState<{ startX: number; dx: number } | null>(null);
  const turn = drag ? actions.activeIndex - drag.dx / WHEEL_PX_PER_SLOT : actions.activeIndex;
  const focused = drag ? wheelFocusAfterDrag(actions.activeIndex, drag.dx, count) : actions.activeIndex;
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>): void => {
    const step = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
    if (step === 0) return;
    event.preventDefault();
    const index = Math.min(count - 1, Math.max(0, actions.activeIndex + step));
    if (index !== actions.activeIndex) actions.select(index);
  };
  return (
    <div className="frame-wheel">
      <div
        className="frame-wheel-dial"
        role="slider"
        tabIndex={0}
        aria-label={t('canvas.frameWheel')}
        aria-valuemin={1}
        aria-valuemax={Math.max(1, count)}
        aria-valuenow={focused + 1}
        aria-valuetext={t('canvas.frameScrubberValue', { number: focused + 1, count })}
        onKeyDown={onKeyDown}
        onPointerDown={(event) => {
          if (event.button !== 0) return;
          event.currentTarget.setPointerCapture?.(event.pointerId);
          setDrag({ startX: event.clientX, dx: 0 });
        }}
        onPointerMove={(event) => drag && setDrag({ ...drag, dx: event.clientX - drag.startX })}
        onPointerUp={(event) => {
          if (!drag) return;
          const dx = event.clientX - drag.startX;
          setDrag(null);
          if (Math.abs(dx) <= FRAME_DRAG_THRESHOLD) return;
          const index = wheelFocusAfterDrag(actions.activeIndex, dx, count);
          if (index !== actions.activeIndex) actions.select(index);
        }}
        onPointerCancel={() => setDrag(null)}
      >
        {actions.frames.map((layer, index) => {
          const angle = wheelAngle(index, turn);
          if (angle === undefined) return null;
          return <WheelFrame key={layer.id} layer={layer} index={index} angle={angle} focused={index === focused} actions={actions} />;
        })}
      </div>
      <div className="frame-wheel-center">{center}</div>
    </div>
  );
}

function WheelFrame({ layer, index, angle, focused, actions }: { layer: LayerEntry; index: number; angle: number; focused: boolean; actions: FrameActions }) {
  const { t } = useTranslation();
  const thumbnail = actions.thumbnails[layer.id];
  return (
    <button
      type="button"
      tabIndex={-1}
      className="frame-thumb frame-wheel-frame"
      aria-label={t('canvas.frame', { number: index + 1 })}
      data-active={focused || undefined}
      data-playing={index === actions.playingIndex || undefined}
      style={{ transform: `rotate(${angle}deg) translateY(-${WHEEL_RADIUS}px) rotate(${-angle}deg)` }}
      onPointerDown={(event) => event.stopPropagation()}
      onClick={() => actions.select(index)}
    >
      {thumbnail && <img src={thumbnail} alt="" draggable={false} />}
      <span className="frame-thumb-number">{index + 1}</span>
    </button>
  );
}
