import type { ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import { BarSlider, Popover, Segmented, Switch } from '../common/controls';
import type { CanvasSettings, DrawGuide, PanelHandlers, PanelState, SymmetryMode } from './contract';
import { MAX_SYMMETRY_BRANCHES, MIN_SYMMETRY_BRANCHES } from './symmetry';
import './SettingsPopover.css';

export const SETTINGS_POPOVER_WIDTH = 300;
const GUIDES: readonly Exclude<DrawGuide, 'none'>[] = ['grid', 'dot'];
const SYMMETRIES: readonly Exclude<SymmetryMode, 'none'>[] = ['vertical', 'horizontal', 'quadrant', 'radial'];

export interface CanvasSettingsProps {
  state: PanelState;
  handlers: PanelHandlers;
}

export function SettingsPopover({
  trigger,
  open,
  onOpenChange,
  ...props
}: CanvasSettingsProps & { trigger: ReactElement; open?: boolean; onOpenChange?(open: boolean): void }) {
  const { t } = useTranslation();
  return (
    <Popover title={t('canvas.settings')} width={SETTINGS_POPOVER_WIDTH} side="right" align="start" trigger={trigger} open={open} onOpenChange={onOpenChange}>
      <CanvasSettingsPanel {...props} />
    </Popover>
  );
}

export function CanvasSettingsPanel({ state, handlers }: CanvasSettingsProps) {
  const { t } = useTranslation();
  const settings = state.settings;
  const change = (patch: Partial<CanvasSettings>): void => handlers.changeSettings({ ...settings, ...patch });
  const symmetry = settings.symmetry;
  return (
    <div className="canvas-settings">
      <section className="canvas-settings-section" aria-label={t('canvas.display')}>
        <h4 className="canvas-settings-heading">{t('canvas.display')}</h4>
        <Switch label={t('canvas.drawGuide')} checked={settings.drawGuide !== 'none'} onCheckedChange={(on) => change({ drawGuide: on ? 'grid' : 'none' })} />
        {settings.drawGuide !== 'none' && (
          <Segmented
            label={t('canvas.drawGuide')}
            value={settings.drawGuide}
            options={GUIDES.map((guide) => ({ id: guide, label: t(`canvas.guide_${guide}`) }))}
            onValueChange={(drawGuide) => change({ drawGuide })}
          />
        )}
        <Switch
          label={t('canvas.symmetry')}
          checked={symmetry.mode !== 'none'}
          onCheckedChange={(on) => change({ symmetry: { ...symmetry, mode: on ? 'vertical' : 'none' } })}
        />
        {symmetry.mode !== 'none' && (
          <>
            <Segmented
              label={t('canvas.symmetry')}
              value={symmetry.mode}
              options={SYMMETRIES.map((mode) => ({ id: mode, label: t(`canvas.symmetry_${mode}`) }))}
              onValueChange={(mode) => change({ symmetry: { ...symmetry, mode } })}
            />
            {symmetry.mode === 'radial' && (
              <BarSlider
                label={t('canvas.symmetryBranches')}
                value={symmetry.branches}
                scale={{ min: MIN_SYMMETRY_BRANCHES, max: MAX_SYMMETRY_BRANCHES, step: 1 }}
                onChange={(branches) => change({ symmetry: { ...symmetry, branches } })}
              />
            )}
            <Switch
              label={t('canvas.rotationalSymmetry')}
              checked={symmetry.rotational}
              onCheckedChange={(rotational) => change({ symmetry: { ...symmetry, rotational } })}
            />
          </>
        )}
      </section>
      <section className="canvas-settings-section" aria-label={t('canvas.stylus')}>
        <h4 className="canvas-settings-heading">{t('canvas.stylus')}</h4>
        <BarSlider
          label={t('canvas.pressureSensitivity')}
          value={settings.pressureSensitivity}
          scale={{ min: 0, max: 1, step: 0.05 }}
          unit="%"
          displayFactor={100}
          onChange={(pressureSensitivity) => change({ pressureSensitivity })}
        />
        <p className="canvas-settings-hint">{t('canvas.pressureHint')}</p>
        <Switch label={t('canvas.pencilOnly')} checked={settings.pencilOnly} onCheckedChange={(pencilOnly) => change({ pencilOnly })} />
      </section>
      <section className="canvas-settings-section" aria-label={t('canvas.gestures')}>
        <h4 className="canvas-settings-heading">{t('canvas.gestures')}</h4>
        <Switch label={t('canvas.doubleTapUndo')} checked={settings.doubleTapUndo} onCheckedChange={(doubleTapUndo) => change({ doubleTapUndo })} />
        <Switch label={t('canvas.tripleTapRedo')} checked={settings.tripleTapRedo} onCheckedChange={(tripleTapRedo) => change({ tripleTapRedo })} />
        <Switch label={t('canvas.rotateCanvas')} checked={settings.rotateCanvas} onCheckedChange={(rotateCanvas) => change({ rotateCanvas })} />
      </section>
      <section className="canvas-settings-section" aria-label={t('canvas.animation')}>
        <h4 className="canvas-settings-heading">{t('canvas.animation')}</h4>
        <Switch
          label={t('canvas.pauseAnimations')}
          checked={settings.pauseAnimations}
          onCheckedChange={(pauseAnimations) => change({ pauseAnimations })}
        />
      </section>
    </div>
  );
}
