import { forwardRef, type ButtonHTMLAttributes, type ReactNode } from 'react';
import { Tip } from './Tip';
import './IconButton.css';

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'aria-label'> {
  /** Accessible name and tooltip text. */
  label: string;
  icon: ReactNode;
  /** A toggle's state; announced as pressed. */
  pressed?: boolean;
  /** The chosen one of a group (the current tool). */
  selected?: boolean;
  size?: 'sm' | 'md';
  /** No tooltip, where the label is already visible around the button. */
  plain?: boolean;
}

/** A square button showing an icon, named by its tooltip. */
export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(function IconButton(
  { label, icon, pressed, selected, size = 'md', plain = false, className, type = 'button', ...rest },
  ref,
) {
  const button = (
    <button
      ref={ref}
      type={type}
      className={`icon-button icon-button-${size}${className ? ` ${className}` : ''}`}
      aria-label={label}
      aria-pressed={pressed}
      data-selected={selected || undefined}
      {...rest}
    >
      {icon}
    </button>
  );
  return plain ? button : <Tip label={label}>{button}</Tip>;
});
