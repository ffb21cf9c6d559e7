import { Search, X } from 'lucide-react';
import { useRef } from 'react';
import './SearchField.css';

export interface SearchFieldProps {
  /** Accessible name of the field. */
  label: string;
  /** Accessible name of the clear button. */
  clearLabel: string;
  placeholder?: string;
  value: string;
  onChange(value: string): void;
}

/** A text field for filtering a list, with a clear button while it holds text. */
export function SearchField({ label, clearLabel, placeholder, value, onChange }: SearchFieldProps) {
  const inputRef = useRef<HTMLInputElement>(null);
  return (
    <div className="search-field">
      <Search className="search-field-icon" aria-hidden />
      <input
        ref={inputRef}
        className="search-field-input"
        type="text"
        role="searchbox"
        aria-label={label}
        placeholder={placeholder}
        spellCheck={false}
        value={value}
        onChange={(event) => onChange(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === 'Escape' && value !== '') {
            event.stopPropagation();
            onChange('');
          }
        }}
      />
      {value !== '' && (
        <button
          type="button"
          className="search-field-clear"
          aria-label={clearLabel}
          onClick={() => {
            onChange('');
            inputRef.current?.focus();
          }}
        >
          <X aria-hidden />
        </button>
      )}
    </div>
  );
}
