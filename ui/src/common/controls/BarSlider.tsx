import { useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import {
  fillFraction,
  formatBarValue,
  parseTypedValue,
  stepValue,
  valueAtFraction,
  type BarScale,
} from './barScale';
import './BarSlider.css';

export interface BarSliderProps {
  /** Visible label at the left; also the slider's accessible name. */
  label: string;
  value: number;
  scale: BarScale;
  /** Shown after the value ("%", "px"). */
  unit?: string;
  /** Display units per value unit (100 shows a 0–1 value as a percentage). */
  displayFactor?: number;
  disabled?: boolean;
  /** The value text at the right, in place of the number with its unit. */
  formatValue?(value: number): string;
  /** Called as the value changes: continuously while dragging, once per key or typed number. */
  onChange(value: number): void;
  /** Called when a drag ends, after the last `onChange`. */
  onChangeEnd?(value: number): void;
}

/**
 * A rounded bar whose fill shows the value. Dragging sets the value, arrow keys step it, and
 * Enter or a double click opens a number field for typing it.
 */
export function BarSlider({
  label,
  value,
  scale,
  unit = '',
  displayFactor = 1,
  disabled = false,
  formatValue,
  onChange,
  onChangeEnd,
}: BarSliderProps) {
  const barRef = useRef<HTMLDivElement>(null);
  const dragValue = useRef<number | null>(null);
  const [editing, setEditing] = useState(false);
  const shown = formatBarValue(value, displayFactor);
  const valueText = formatValue ? formatValue(value) : withUnit(shown, unit);

  const valueAtPointer = (clientX: number): number => {
    const rect = barRef.current?.getBoundingClientRect();
    if (!rect || rect.width <= 0) return value;
    return valueAtFraction(scale, (clientX - rect.left) / rect.width);
  };

  const change = (next: number): void => {
    if (next !== value) onChange(next);
  };

  const onPointerDown = (event: PointerEvent<HTMLDivElement>): void => {
    if (disabled || event.button !== 0) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    const next = valueAtPointer(event.clientX);
    dragValue.current = next;
    change(next);
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>): void => {
    if (dragValue.current === null) return;
    const next = valueAtPointer(event.clientX);
    if (next !== dragValue.current) {
      dragValue.current = next;
      onChange(next);
    }
  };
  const endDrag = (): void => {
    if (dragValue.current === null) return;
    const last = dragValue.current;
    dragValue.current = null;
    onChangeEnd?.(last);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>): void => {
    if (disabled) return;
    const direction =
      event.key === 'ArrowRight' || event.key === 'ArrowUp' ? 1 : event.key === 'ArrowLeft' || event.key === 'ArrowDown' ? -1 : 0;
    if (direction !== 0) {
      event.preventDefault();
      change(stepValue(scale, value, direction));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      setEditing(true);
    }
  };

  const commitTyped = (text: string): void => {
    setEditing(false);
    const typed = parseTypedValue(scale, text, displayFactor);
    if (typed !== undefined) {
      change(typed);
      onChangeEnd?.(typed);
    }
    barRef.current?.focus();
  };

  return (
    <div className="bar-slider" data-disabled={disabled || undefined}>
      <div
        ref={barRef}
        className="bar-slider-bar"
        role="slider"
        tabIndex={disabled ? -1 : 0}
        aria-label={label}
        aria-valuemin={scale.min}
        aria-valuemax={scale.max}
        aria-valuenow={value}
        aria-valuetext={valueText}
        aria-disabled={disabled || undefined}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
        onLostPointerCapture={endDrag}
        onDoubleClick={() => !disabled && setEditing(true)}
        onKeyDown={onKeyDown}
      >
        <div className="bar-slider-fill" style={{ width: `${fillFraction(scale, value) * 100}%` }} />
        <span className="bar-slider-label">{label}</span>
        {!editing && <span className="bar-slider-value">{valueText}</span>}
      </div>
      {editing && (
        <BarSliderField
          label={label}
          initial={shown}
          unit={unit}
          onCommit={commitTyped}
          onCancel={() => {
            setEditing(false);
            barRef.current?.focus();
          }}
        />
      )}
    </div>
  );
}

/** "40%" but "12 px": a percent sign sits against its number. */
function withUnit(number: string, unit: string): string {
  if (unit === '') return number;
  return unit === '%' ? `${number}%` : `${number} ${unit}`;
}

interface BarSliderFieldProps {
  label: string;
  initial: string;
  unit: string;
  onCommit(text: string): void;
  onCancel(): void;
}

function BarSliderField({ label, initial, unit, onCommit, onCancel }: BarSliderFieldProps) {
  const [text, setText] = useState(initial);
  // Enter and Escape close the field themselves; the blur that follows must not commit again.
  const closed = useRef(false);
  const close = (action: () => void): void => {
    if (closed.current) return;
    closed.current = true;
    action();
  };
  return (
    <div className="bar-slider-field">
      <input
        className="bar-slider-input"
        aria-label={label}
        inputMode="decimal"
        autoFocus
        value={text}
        onFocus={(event) => event.currentTarget.select()}
        onChange={(event) => setText(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            close(() => onCommit(text));
          } else if (event.key === 'Escape') {
            event.preventDefault();
            event.stopPropagation();
            close(onCancel);
          }
        }}
        onBlur={() => close(() => onCommit(text))}
      />
      {unit && <span className="bar-slider-field-unit">{unit}</span>}
    </div>
  );
}
