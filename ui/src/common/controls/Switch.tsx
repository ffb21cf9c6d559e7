import * as RadixSwitch from '@radix-ui/react-switch';
import { useId } from 'react';
import './Switch.css';

export interface SwitchProps {
  label: string;
  /** A second line under the label. */
  hint?: string;
  checked: boolean;
  disabled?: boolean;
  onCheckedChange(checked: boolean): void;
}

/** A labelled on/off switch on one row. */
export function Switch({ label, hint, checked, disabled = false, onCheckedChange }: SwitchProps) {
  const labelId = useId();
  const hintId = useId();
  return (
    <div className="switch-row" data-disabled={disabled || undefined}>
      <div className="switch-text">
        <span id={labelId} className="switch-label">
          {label}
        </span>
        {hint && (
          <span id={hintId} className="switch-hint">
            {hint}
          </span>
        )}
      </div>
      <RadixSwitch.Root
        className="switch"
        checked={checked}
        disabled={disabled}
        onCheckedChange={onCheckedChange}
        aria-labelledby={labelId}
        aria-describedby={hint ? hintId : undefined}
      >
        <RadixSwitch.Thumb className="switch-thumb" />
      </RadixSwitch.Root>
    </div>
  );
}
