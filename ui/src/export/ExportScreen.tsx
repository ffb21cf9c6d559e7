// The export screen: a window-filling modal with the live preview on the left and the choices on
// the right (stacked under the preview in a narrow window), ending in the export button.
import * as Dialog from '@radix-ui/react-dialog';
import * as ToggleGroup from '@radix-ui/react-toggle-group';
import {
  Circle,
  Clapperboard,
  FastForward,
  FileImage,
  Film,
  Image,
  Images,
  PenLine,
  Users,
  Waves,
  X,
} from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { BarSlider, IconButton, Switch } from '../common/controls';
import { ExportPreview } from './ExportPreview';
import {
  clampAmount,
  clampDuration,
  DEFAULT_EFFECT_AMOUNTS,
  DURATION_MAX,
  DURATION_MIN,
  DURATION_STEP,
  EFFECT_AMOUNT_MAX,
  EFFECT_AMOUNT_MIN,
  EFFECT_AMOUNT_STEP,
  exportSections,
  exportsTransparent,
  FORMATS,
  toggleEffect,
  type EffectChoice,
  type ExportChoices,
  type ExportFormat,
  type MotionEffect,
} from './options';
import type { Size } from './preview';
import type { PreviewRequest } from './requests';
import './ExportScreen.css';

const ICON = 20;

const FORMAT_TILES: Readonly<Record<ExportFormat, { label: string; key?: string; icon: ReactNode }>> = {
  gif: { label: 'GIF', icon: <Images size={ICON} /> },
  mp4: { label: 'MP4', icon: <Film size={ICON} /> },
  apng: { label: 'Animated PNG', key: 'share.apng', icon: <Clapperboard size={ICON} /> },
  png: { label: 'PNG', icon: <Image size={ICON} /> },
  jpg: { label: 'JPG', icon: <FileImage size={ICON} /> },
};

const EFFECT_TILES: Readonly<Record<EffectChoice, { key: string; icon: ReactNode }>> = {
  normal: { key: 'share.effectNormal', icon: <Circle size={ICON} /> },
  speed: { key: 'share.effectSpeed', icon: <FastForward size={ICON} /> },
  wiggle: { key: 'share.effectWiggle', icon: <Waves size={ICON} /> },
  progressive: { key: 'share.progressive', icon: <PenLine size={ICON} /> },
};

const AMOUNT_KEYS: Readonly<Record<MotionEffect, string>> = {
  speed: 'exportScreen.speedAmount',
  wiggle: 'exportScreen.wiggleAmount',
};

const DURATION_SCALE = { min: DURATION_MIN, max: DURATION_MAX, step: DURATION_STEP };
const AMOUNT_SCALE = { min: EFFECT_AMOUNT_MIN, max: EFFECT_AMOUNT_MAX, step: EFFECT_AMOUNT_STEP };

export interface ExportScreenProps {
  open: boolean;
  onClose(): void;
  canvas: Size;
  frameByFrame: boolean;
  backgroundEnabled: boolean;
  /** Whether the web view can encode video; MP4 is offered only then. */
  canEncodeMp4: boolean;
  choices: ExportChoices;
  onChoicesChange(choices: ExportChoices): void;
  removeWatermark: boolean;
  onRemoveWatermarkChange(remove: boolean): void;
  renderPreview(request: PreviewRequest): Promise<string>;
  /** While an export runs, no second one can start. */
  exportDisabled?: boolean;
  onExport(): void;
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="export-screen__section" aria-label={title}>
      <h3 className="export-screen__section-title">{title}</h3>
      {children}
    </section>
  );
}

export function ExportScreen(props: ExportScreenProps) {
  const { t } = useTranslation();
  const { choices, onChoicesChange } = props;
  const sections = exportSections(choices.format, props.frameByFrame);
  const change = (patch: Partial<ExportChoices>) => onChoicesChange({ ...choices, ...patch });
  const chosenEffects = choices.effects.filter((effect) => sections.effects.includes(effect));
  const formatLabel = (format: ExportFormat) => {
    const tile = FORMAT_TILES[format];
    return tile.key ? t(tile.key) : tile.label;
  };

  return (
    <Dialog.Root open={props.open} onOpenChange={(open) => (open ? undefined : props.onClose())}>
      <Dialog.Portal>
        <Dialog.Content className="export-screen" aria-describedby={undefined}>
          <div className="export-screen__preview-side">
            <header className="export-screen__header">
              <Dialog.Close asChild>
                <IconButton className="export-screen__close" label={t('share.close')} icon={<X size={18} />} />
              </Dialog.Close>
              <Dialog.Title className="export-screen__title">{t('share.title')}</Dialog.Title>
            </header>
            <ExportPreview
              canvas={props.canvas}
              choices={choices}
              frameByFrame={props.frameByFrame}
              backgroundEnabled={props.backgroundEnabled}
              transparent={exportsTransparent(choices, props.frameByFrame, props.backgroundEnabled)}
              showWatermark={sections.watermark && !props.removeWatermark}
              renderPreview={props.renderPreview}
            />
          </div>
          <div className="export-screen__panel">
            <div className="export-screen__options">
              <Section title={t('share.format')}>
                <ToggleGroup.Root
                  type="single"
                  className="export-screen__tiles export-screen__tiles--formats"
                  aria-label={t('share.format')}
                  value={choices.format}
                  onValueChange={(next) => {
                    const format = FORMATS.find((item) => item === next);
                    if (format) change({ format });
                  }}
                >
                  {FORMATS.map((format) => (
                    <ToggleGroup.Item
                      key={format}
                      value={format}
                      className="export-tile"
                      disabled={format === 'mp4' && !props.canEncodeMp4}
                    >
                      {FORMAT_TILES[format].icon}
                      <span className="export-tile__label">{formatLabel(format)}</span>
                    </ToggleGroup.Item>
                  ))}
                </ToggleGroup.Root>
              </Section>
              {sections.duration ? (
                // The slider carries the section's name itself.
                <section className="export-screen__section" aria-label={t('share.duration')}>
                  <BarSlider
                    label={t('share.duration')}
                    value={choices.duration}
                    scale={DURATION_SCALE}
                    formatValue={(value) => t('share.secondsShort', { v: value.toFixed(1) })}
                    onChange={(value) => change({ duration: clampDuration(value) })}
                  />
                </section>
              ) : null}
              <div className="export-screen__switches">
                {sections.transparent ? (
                  <Switch
                    label={t('share.transparentBg')}
                    checked={choices.transparentBg}
                    onCheckedChange={(transparentBg) => change({ transparentBg })}
                  />
                ) : null}
                {sections.watermark ? (
                  <Switch
                    label={t('share.removeWatermark')}
                    checked={props.removeWatermark}
                    onCheckedChange={props.onRemoveWatermarkChange}
                  />
                ) : null}
              </div>
              {sections.effects.length > 0 ? (
                <Section title={t('share.animationEffect')}>
                  <div className="export-screen__tiles export-screen__tiles--effects" role="group" aria-label={t('share.animationEffect')}>
                    {sections.effects.map((effect) => {
                      const pressed = effect === 'normal' ? chosenEffects.length === 0 : chosenEffects.includes(effect);
                      return (
                        <button
                          key={effect}
                          type="button"
                          className="export-tile"
                          aria-pressed={pressed}
                          data-state={pressed ? 'on' : 'off'}
                          onClick={() => change({ effects: toggleEffect(choices.effects, effect) })}
                        >
                          {EFFECT_TILES[effect].icon}
                          <span className="export-tile__label">{t(EFFECT_TILES[effect].key)}</span>
                        </button>
                      );
                    })}
                  </div>
                  {(['speed', 'wiggle'] as const)
                    .filter((effect) => chosenEffects.includes(effect))
                    .map((effect) => (
                      <BarSlider
                        key={effect}
                        label={t(AMOUNT_KEYS[effect])}
                        value={choices.amounts[effect]}
                        scale={AMOUNT_SCALE}
                        formatValue={(value) => `×${value.toFixed(1)}`}
                        onChange={(value) =>
                          change({
                            amounts: { ...choices.amounts, [effect]: clampAmount(value, DEFAULT_EFFECT_AMOUNTS[effect]) },
                          })
                        }
                      />
                    ))}
                </Section>
              ) : null}
            </div>
            <div className="export-screen__footer">
              <div className="export-screen__community" aria-disabled="true">
                <Users size={18} aria-hidden="true" />
                <span>{t('share.community')}</span>
                <span className="export-screen__soon">{t('share.soon')}</span>
              </div>
              <button
                type="button"
                className="export-screen__export"
                disabled={props.exportDisabled}
                onClick={props.onExport}
              >
                {t('share.exportAnywhere')}
              </button>
            </div>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
