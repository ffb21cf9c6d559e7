// Chooses the size of a new drawing: a preset tile, or custom sides.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DialogCard, DialogHeader } from '../../common/controls';
import {
  CANVAS_MAX_SIDE,
  CANVAS_MIN_SIDE,
  CANVAS_PRESETS,
  CUSTOM_SIDE_INITIAL,
  customSide,
  presetLabelKeys,
  presetPreview,
  typedSide,
} from '../newCanvas';
import './ExplorerDialogs.css';

export interface NewCanvasDialogProps {
  onClose(): void;
  onCreate(width: number, height: number): void;
}

export function NewCanvasDialog({ onClose, onCreate }: NewCanvasDialogProps) {
  const { t } = useTranslation();
  const [width, setWidth] = useState(CUSTOM_SIDE_INITIAL);
  const [height, setHeight] = useState(CUSTOM_SIDE_INITIAL);
  const createCustom = () => onCreate(customSide(width), customSide(height));
  const sideField = (label: string, value: string, change: (text: string) => void) => (
    <label className="new-canvas-side">
      <span>{label}</span>
      <input
        className="new-canvas-input"
        inputMode="numeric"
        value={value}
        spellCheck={false}
        onChange={(event) => change(typedSide(event.currentTarget.value))}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            createCustom();
          }
        }}
      />
    </label>
  );
  return (
    <DialogCard
      open
      onOpenChange={(open) => (open ? undefined : onClose())}
      className="explorer-dialog-new"
      aria-describedby={undefined}
    >
      <DialogHeader title={t('desktop.newCanvas.title')} closeLabel={t('library.close')} />
      <div className="new-canvas-presets">
        {CANVAS_PRESETS.map((preset) => {
          const preview = presetPreview(preset.width, preset.height);
          return (
            <button
              key={preset.labelKey}
              type="button"
              className="new-canvas-preset"
              onClick={() => onCreate(preset.width, preset.height)}
            >
              <span className="new-canvas-preview-box">
                <span className="new-canvas-preview" style={{ width: preview.width, height: preview.height }} />
              </span>
              <span className="new-canvas-label">{t(presetLabelKeys(preset))}</span>
              <span className="new-canvas-size">
                {preset.ratio} · {preset.width} × {preset.height}
              </span>
            </button>
          );
        })}
      </div>
      <div className="new-canvas-custom">
        <div className="new-canvas-custom-title">{t('desktop.newCanvas.customDimensions')}</div>
        <div className="new-canvas-custom-row">
          {sideField(t('newCanvas.width'), width, setWidth)}
          <span className="new-canvas-times" aria-hidden>
            ×
          </span>
          {sideField(t('newCanvas.height'), height, setHeight)}
          <button type="button" className="text-button text-button-primary" onClick={createCustom}>
            {t('library.create')}
          </button>
        </div>
        <div className="new-canvas-hint">{t('newCanvas.sizeHint', { min: CANVAS_MIN_SIDE, max: CANVAS_MAX_SIDE })}</div>
      </div>
    </DialogCard>
  );
}
