// A labelled slider of the options bar: name, track and the value as text.
import * as Slider from '@radix-ui/react-slider';
import './OptionSlider.css';

export interface OptionSliderProps {
  label: string;
  width: number;
  min: number;
  max: number;
  step: number;
  value: number;
  valueText: string;
  onChange(value: number): void;
}

export function OptionSlider({ label, width, min, max, step, value, valueText, onChange }: OptionSliderProps) {
  return (
    <div className="option-slider" style={{ width }}>
      <span className="option-slider__label" aria-hidden="true">
        {label}
      </span>
      <Slider.Root
        className="option-slider__root"
        min={min}
        max={max}
        step={step}
        value={[value]}
        onValueChange={(values) => {
          const next = values[0];
          if (next !== undefined) onChange(next);
        }}
      >
        <Slider.Track className="option-slider__track">
          <Slider.Range className="option-slider__range" />
        </Slider.Track>
        <Slider.Thumb className="option-slider__thumb" aria-label={label} aria-valuetext={valueText} />
      </Slider.Root>
      <span className="option-slider__value" aria-hidden="true">
        {valueText}
      </span>
    </div>
  );
}
