// An icon button of the canvas screen's bars and docks: its translated name is both its
// accessible name and its tooltip.
import * as Tooltip from '@radix-ui/react-tooltip';
import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from 'react';
import './ScreenButton.css';

export interface ScreenButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'aria-label'> {
  label: string;
  /** Shown after the name in the tooltip, e.g. the key. */
  hint?: string;
  pressed?: boolean;
  variant?: 'bar' | 'tile' | 'round';
  side?: 'top' | 'bottom' | 'left' | 'right';
  children: ReactNode;
}

export const ScreenButton = forwardRef<HTMLButtonElement, ScreenButtonProps>(function ScreenButton(
  { label, hint, pressed, variant = 'bar', side = 'bottom', className, children, ...rest },
  ref,
) {
  return (
    <Tooltip.Root>
      <Tooltip.Trigger asChild>
        <button
          ref={ref}
          type="button"
          aria-label={label}
          {...(pressed !== undefined ? { 'aria-pressed': pressed } : {})}
          className={`screen-button screen-button--${variant}${pressed ? ' screen-button--pressed' : ''}${className ? ` ${className}` : ''}`}
          {...rest}
        >
          {children}
        </button>
      </Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content className="screen-button__tip" side={side} sideOffset={6}>
          {label}
          {hint ? <kbd className="screen-button__hint">{hint}</kbd> : null}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
});
