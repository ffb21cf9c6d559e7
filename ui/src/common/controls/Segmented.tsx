import * as ToggleGroup from '@radix-ui/react-toggle-group';
import './Segmented.css';

export interface SegmentedOption<Id extends string> {
  id: Id;
  label: string;
}

export interface SegmentedProps<Id extends string> {
  /** Accessible name of the group. */
  label: string;
  options: readonly SegmentedOption<NoInfer<Id>>[];
  value: Id;
  disabled?: boolean;
  onValueChange(value: NoInfer<Id>): void;
}

/** One choice among a few, shown side by side; arrow keys move between them. */
export function Segmented<Id extends string>({ label, options, value, disabled = false, onValueChange }: SegmentedProps<Id>) {
  return (
    <ToggleGroup.Root
      type="single"
      className="segmented"
      aria-label={label}
      value={value}
      disabled={disabled}
      onValueChange={(next) => {
        // An empty value means the chosen segment was pressed again: the choice stays.
        const option = options.find((item) => item.id === next);
        if (option) onValueChange(option.id);
      }}
    >
      {options.map((option) => (
        <ToggleGroup.Item key={option.id} className="segmented-item" value={option.id}>
          {option.label}
        </ToggleGroup.Item>
      ))}
    </ToggleGroup.Root>
  );
}
