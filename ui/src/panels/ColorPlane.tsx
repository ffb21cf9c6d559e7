// The saturation/brightness square and the hue slider. Both follow the pointer with their own
// thumb and hand the colour over only when the drag ends, so one drag is one colour choice.
import { useRef, type KeyboardEvent, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { hsvToHex, type Hsv } from './color';
import './ColorPlane.css';

const clamp01 = (value: number): number => Math.min(1, Math.max(0, value));
const KEY_STEP = 0.01;
const HUE_KEY_STEP = 1;

interface DragHandlers {
  onPointerDown(event: PointerEvent<HTMLDivElement>): void;
  onPointerMove(event: PointerEvent<HTMLDivElement>): void;
  onPointerUp(event: PointerEvent<HTMLDivElement>): void;
  onPointerCancel(): void;
}

/** Pointer position as fractions of the element, reported while dragging and once at the end. */
function useFractionDrag(onMove: (x: number, y: number) => void, onEnd: (x: number, y: number) => void): DragHandlers {
  const dragging = useRef(false);
  const fractions = (event: PointerEvent<HTMLDivElement>): [number, number] => {
    const rect = event.currentTarget.getBoundingClientRect();
    return [
      rect.width > 0 ? clamp01((event.clientX - rect.left) / rect.width) : 0,
      rect.height > 0 ? clamp01((event.clientY - rect.top) / rect.height) : 0,
    ];
  };
  return {
    onPointerDown(event) {
      if (event.button !== 0) return;
      dragging.current = true;
      event.currentTarget.setPointerCapture?.(event.pointerId);
      onMove(...fractions(event));
    },
    onPointerMove(event) {
      if (dragging.current) onMove(...fractions(event));
    },
    onPointerUp(event) {
      if (!dragging.current) return;
      dragging.current = false;
      onEnd(...fractions(event));
    },
    onPointerCancel() {
      dragging.current = false;
    },
  };
}

export interface ColorPlaneProps {
  hsv: Hsv;
  width: number;
  height: number;
  /** While dragging: the picture follows without choosing the colour yet. */
  onPreview(hsv: Hsv): void;
  onCommit(hsv: Hsv): void;
}

export function ColorPlane({ hsv, width, height, onPreview, onCommit }: ColorPlaneProps) {
  const { t } = useTranslation();
  const drag = useFractionDrag(
    (x, y) => onPreview({ ...hsv, s: x, v: 1 - y }),
    (x, y) => onCommit({ ...hsv, s: x, v: 1 - y }),
  );
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>): void => {
    const moves: Record<string, [number, number]> = {
      ArrowLeft: [-KEY_STEP, 0],
      ArrowRight: [KEY_STEP, 0],
      ArrowUp: [0, KEY_STEP],
      ArrowDown: [0, -KEY_STEP],
    };
    const move = moves[event.key];
    if (!move) return;
    event.preventDefault();
    onCommit({ ...hsv, s: clamp01(hsv.s + move[0]), v: clamp01(hsv.v + move[1]) });
  };
  return (
    <div
      className="color-plane"
      style={{ width, height, backgroundColor: hsvToHex({ h: hsv.h, s: 1, v: 1 }) }}
      role="slider"
      tabIndex={0}
      aria-label={t('canvas.saturationBrightness')}
      aria-valuenow={Math.round(hsv.s * 100)}
      aria-valuetext={t('canvas.saturationBrightnessValue', { saturation: Math.round(hsv.s * 100), brightness: Math.round(hsv.v * 100) })}
      onKeyDown={onKeyDown}
      {...drag}
    >
      <span className="color-plane-thumb" style={{ left: `${hsv.s * 100}%`, top: `${(1 - hsv.v) * 100}%`, backgroundColor: hsvToHex(hsv) }} />
    </div>
  );
}

export interface HueSliderProps {
  hsv: Hsv;
  width: number;
  onPreview(hsv: Hsv): void;
  onCommit(hsv: Hsv): void;
}

export function HueSlider({ hsv, width, onPreview, onCommit }: HueSliderProps) {
  const { t } = useTranslation();
  const drag = useFractionDrag(
    (x) => onPreview({ ...hsv, h: x * 360 }),
    (x) => onCommit({ ...hsv, h: x * 360 }),
  );
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>): void => {
    const direction = event.key === 'ArrowRight' || event.key === 'ArrowUp' ? 1 : event.key === 'ArrowLeft' || event.key === 'ArrowDown' ? -1 : 0;
    if (direction === 0) return;
    event.preventDefault();
    onCommit({ ...hsv, h: Math.min(360, Math.max(0, hsv.h + direction * HUE_KEY_STEP)) });
  };
  return (
    <div
      className="hue-slider"
      style={{ width }}
      role="slider"
      tabIndex={0}
      aria-label={t('canvas.hue')}
      aria-valuemin={0}
      aria-valuemax={360}
      aria-valuenow={Math.round(hsv.h)}
      onKeyDown={onKeyDown}
      {...drag}
    >
      <span className="hue-slider-thumb" style={{ left: `${(hsv.h / 360) * 100}%`, backgroundColor: hsvToHex({ h: hsv.h, s: 1, v: 1 }) }} />
    </div>
  );
}
