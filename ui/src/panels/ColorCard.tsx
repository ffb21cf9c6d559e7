import { Plus } from 'lucide-react';
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { commitHexInput, hsvToHex, normalizeHex, sameColor, sanitizeHexInput, type Hsv } from './color';
import { ColorPlane, HueSlider } from './ColorPlane';
import type { PanelHandlers, PanelState } from './contract';
import { addPaletteColor, MAX_PALETTE_COLORS, readPalette, removePaletteEntry } from './panelStore';
import { useHsv } from './useHsv';
import './ColorCard.css';

export const COLOR_PICKER_WIDTH = 202;
export const COLOR_PLANE_HEIGHT = 150;
export const HISTORY_SHOWN = 16;
export const PALETTE_LONG_PRESS_MS = 500;

export interface ColorCardProps {
  state: PanelState;
  handlers: PanelHandlers;
}

/** The colour panel's body; the screen puts it in its collapsible colour card. */
export function ColorCard({ state, handlers }: ColorCardProps) {
  const { t } = useTranslation();
  const [palette, setPalette] = useState(() => readPalette());
  const [hsv, setHsv] = useHsv(state.color);
  const commit = (next: Hsv): void => {
    setHsv(next);
    handlers.selectColor(hsvToHex(next));
  };
  const addCurrent = (): void => {
    const result = addPaletteColor(state.color);
    if (result === 'full') handlers.showToast(t('canvas.toast.paletteFull', { max: MAX_PALETTE_COLORS }));
    else setPalette(readPalette());
  };
  return (
    <div className="color-card" role="group" aria-label={t('canvas.colorPicker')}>
      <ColorPlane hsv={hsv} width={COLOR_PICKER_WIDTH} height={COLOR_PLANE_HEIGHT} onPreview={setHsv} onCommit={commit} />
      <HueSlider hsv={hsv} width={COLOR_PICKER_WIDTH} onPreview={setHsv} onCommit={commit} />
      <HexField color={state.color} onColor={handlers.selectColor} />
      {state.colorHistory.length > 0 && (
        <section className="color-card-section" aria-label={t('canvas.colorHistory')}>
          <h4 className="color-card-heading">{t('canvas.colorHistory')}</h4>
          <div className="color-card-swatches">
            {state.colorHistory.slice(0, HISTORY_SHOWN).map((color, index) => (
              <button
                key={`${color}-${index}`}
                type="button"
                className="color-swatch"
                style={{ backgroundColor: color }}
                data-current={sameColor(color, state.color) || undefined}
                aria-label={normalizeHex(color) ?? color}
                onClick={() => handlers.selectColor(color)}
              />
            ))}
          </div>
        </section>
      )}
      <section className="color-card-section" aria-label={t('canvas.colorPalette')}>
        <h4 className="color-card-heading">{t('canvas.colorPalette')}</h4>
        <div className="color-card-swatches">
          {palette.map((color, index) => (
            <PaletteSwatch
              key={`${color}-${index}`}
              color={color}
              current={sameColor(color, state.color)}
              onSelect={() => handlers.selectColor(color)}
              onRemove={() => setPalette(removePaletteEntry(index))}
            />
          ))}
          <button type="button" className="color-swatch color-swatch-add" aria-label={t('canvas.addToPalette')} onClick={addCurrent}>
            <Plus aria-hidden />
          </button>
        </div>
      </section>
    </div>
  );
}

function HexField({ color, onColor }: { color: string; onColor(color: string): void }) {
  const { t } = useTranslation();
  const current = (normalizeHex(color) ?? '#000000').slice(1);
  const [text, setText] = useState<string | null>(null);
  const finish = (): void => {
    if (text === null) return;
    const next = commitHexInput(text);
    setText(null);
    if (next && !sameColor(next, color)) onColor(next);
  };
  return (
    <label className="hex-field">
      <span className="hex-field-hash" aria-hidden>
        #
      </span>
      <input
        className="hex-field-input"
        aria-label={t('canvas.hexColor')}
        spellCheck={false}
        autoComplete="off"
        value={text ?? current}
        onChange={(event) => setText(sanitizeHexInput(event.currentTarget.value))}
        onKeyDown={(event) => {
          if (event.key === 'Enter') finish();
        }}
        onBlur={finish}
      />
    </label>
  );
}

interface PaletteSwatchProps {
  color: string;
  current: boolean;
  onSelect(): void;
  onRemove(): void;
}

/** A click chooses the colour; holding it down removes the entry (Delete does too, by keyboard). */
function PaletteSwatch({ color, current, onSelect, onRemove }: PaletteSwatchProps) {
  const { t } = useTranslation();
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const removed = useRef(false);
  const cancel = (): void => {
    clearTimeout(timer.current);
    timer.current = undefined;
  };
  return (
    <button
      type="button"
      className="color-swatch"
      style={{ backgroundColor: color }}
      data-current={current || undefined}
      aria-label={t('canvas.paletteSwatch', { color: normalizeHex(color) ?? color })}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        removed.current = false;
        cancel();
        timer.current = setTimeout(() => {
          timer.current = undefined;
          removed.current = true;
          onRemove();
        }, PALETTE_LONG_PRESS_MS);
      }}
      onPointerUp={cancel}
      onPointerLeave={cancel}
      onPointerCancel={cancel}
      onContextMenu={(event) => event.preventDefault()}
      onClick={() => {
        if (!removed.current) onSelect();
        removed.current = false;
      }}
      onKeyDown={(event) => {
        if (event.key === 'Delete' || event.key === 'Backspace') {
          event.preventDefault();
          onRemove();
        }
      }}
    />
  );
}
