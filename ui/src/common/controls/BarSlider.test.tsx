// @vitest-environment jsdom
import { fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup } from '@testing-library/react';
import { BarSlider } from './BarSlider';
import type { BarScale } from './barScale';

afterEach(cleanup);

const opacityScale: BarScale = { min: 0, max: 1, step: 0.01 };

function Harness({ onChange, initial = 0.5, scale = opacityScale }: { onChange(value: number): void; initial?: number; scale?: BarScale }) {
  const [value, setValue] = useState(initial);
  return (
    <BarSlider
      label="Opacity"
      value={value}
      scale={scale}
      unit="%"
      displayFactor={100}
      onChange={(next) => {
        setValue(next);
        onChange(next);
      }}
    />
  );
}

function barAt(slider: HTMLElement, left: number, width: number): void {
  slider.getBoundingClientRect = () => ({ left, width, top: 0, height: 28, right: left + width, bottom: 28, x: left, y: 0, toJSON: () => ({}) });
}

describe('BarSlider', () => {
  it('is a named slider showing its value in display units', () => {
    render(<Harness onChange={() => undefined} initial={0.456} />);
    const slider = screen.getByRole('slider', { name: 'Opacity' });
    expect(slider).toHaveProperty('tabIndex', 0);
    expect(slider.getAttribute('aria-valuetext')).toBe('45.6%');
    expect(slider.textContent).toContain('45.6%');
  });

  it('steps with the arrow keys, right and up increasing', async () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    const user = userEvent.setup();
    await user.tab();
    await user.keyboard('{ArrowRight}{ArrowUp}{ArrowLeft}{ArrowDown}{ArrowDown}');
    expect(onChange.mock.calls.map(([value]) => value)).toEqual([0.51, 0.52, 0.51, 0.5, 0.49]);
  });

  it('types a number with a comma after Enter and commits on Enter', async () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    const user = userEvent.setup();
    await user.tab();
    await user.keyboard('{Enter}');
    const field = screen.getByRole('textbox', { name: 'Opacity' });
    expect(document.activeElement).toBe(field);
    await user.clear(field);
    await user.type(field, '12,5{Enter}');
    expect(onChange).toHaveBeenLastCalledWith(0.13);
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('slider'));
  });

  it('drops the typed number on Escape and keeps the value', async () => {
    const onChange = vi.fn();
    render(<Harness onChange={onChange} />);
    const user = userEvent.setup();
    await user.dblClick(screen.getByRole('slider'));
    const field = screen.getByRole('textbox', { name: 'Opacity' });
    await user.clear(field);
    await user.type(field, '90{Escape}');
    expect(screen.queryByRole('textbox')).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByRole('slider').getAttribute('aria-valuenow')).toBe('0.5');
  });

  it('commits when the field loses focus, and ignores text that is no number', async () => {
    const onChange = vi.fn();
    render(
      <>
        <Harness onChange={onChange} />
        <button type="button">elsewhere</button>
      </>,
    );
    const user = userEvent.setup();
    await user.dblClick(screen.getByRole('slider'));
    await user.clear(screen.getByRole('textbox'));
    await user.type(screen.getByRole('textbox'), '300');
    await user.click(screen.getByRole('button', { name: 'elsewhere' }));
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange).toHaveBeenLastCalledWith(1);

    await user.dblClick(screen.getByRole('slider'));
    await user.clear(screen.getByRole('textbox'));
    await user.type(screen.getByRole('textbox'), 'lots{Enter}');
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('follows a pointer drag on the quadratic curve and reports the end once', () => {
    const onChange = vi.fn();
    const onChangeEnd = vi.fn();
    render(
      <BarSlider label="Size" value={1} scale={{ min: 1, max: 101, step: 0.1, curve: 'quadratic' }} unit="px" onChange={onChange} onChangeEnd={onChangeEnd} />,
    );
    const slider = screen.getByRole('slider', { name: 'Size' });
    barAt(slider, 100, 200);
    fireEvent.pointerDown(slider, { button: 0, clientX: 120, pointerId: 1 });
    fireEvent.pointerMove(slider, { clientX: 200, pointerId: 1 });
    fireEvent.pointerMove(slider, { clientX: 400, pointerId: 1 });
    fireEvent.pointerUp(slider, { pointerId: 1 });
    fireEvent.pointerMove(slider, { clientX: 150, pointerId: 1 });
    expect(onChange.mock.calls.map(([value]) => value)).toEqual([2, 26, 101]);
    expect(onChangeEnd).toHaveBeenCalledTimes(1);
    expect(onChangeEnd).toHaveBeenCalledWith(101);
  });

  it('does nothing while disabled', async () => {
    const onChange = vi.fn();
    render(<BarSlider label="Onion opacity" value={0.5} scale={opacityScale} disabled onChange={onChange} />);
    const slider = screen.getByRole('slider', { name: 'Onion opacity' });
    fireEvent.keyDown(slider, { key: 'ArrowRight' });
    fireEvent.pointerDown(slider, { button: 0, clientX: 10 });
    await userEvent.setup().dblClick(slider);
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.queryByRole('textbox')).toBeNull();
  });
});
