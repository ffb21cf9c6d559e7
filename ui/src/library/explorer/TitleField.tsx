// An in-place name field: Enter or leaving it commits the trimmed text when it is not empty and
// differs; Escape cancels.
import { useEffect, useRef } from 'react';
import { committedTitle } from '../explorerModel';

export interface TitleFieldProps {
  label: string;
  initial: string;
  className: string;
  /** The new name, or undefined when nothing changes. */
  onDone(name: string | undefined): void;
}

export function TitleField({ label, initial, className, onDone }: TitleFieldProps) {
  const inputRef = useRef<HTMLInputElement>(null);
  const finished = useRef(false);
  useEffect(() => {
    inputRef.current?.focus();
    inputRef.current?.select();
  }, []);
  const finish = (name: string | undefined) => {
    if (finished.current) return;
    finished.current = true;
    onDone(name);
  };
  return (
    <input
      ref={inputRef}
      className={className}
      aria-label={label}
      defaultValue={initial}
      spellCheck={false}
      onClick={(event) => event.stopPropagation()}
      onBlur={(event) => finish(committedTitle(event.currentTarget.value, initial))}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'Enter') finish(committedTitle(event.currentTarget.value, initial));
        else if (event.key === 'Escape') finish(undefined);
      }}
    />
  );
}
