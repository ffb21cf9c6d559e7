import { Minus, Plus } from 'lucide-react';
import type { ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import { BarSlider, IconButton, Popover, Segmented, Switch } from '../common/controls';
import type { AnimationState, LoopMode, PanelHandlers, PanelState } from './contract';
import './AnimationTool.css';

export const ANIMATION_TOOL_WIDTH = 300;
export const MAX_ONION_FRAMES = 5;
const LOOP_MODES: readonly LoopMode[] = ['loop', 'pingPong', 'oneShot'];

export interface AnimationToolProps {
  state: PanelState;
  handlers: PanelHandlers;
}

/** The animation tool's popover around the screen's trigger (its tool tile). */
export function AnimationToolPopover({
  trigger,
  open,
  onOpenChange,
  ...props
}: AnimationToolProps & { trigger: ReactElement; open?: boolean; onOpenChange?(open: boolean): void }) {
  const { t } = useTranslation();
  return (
    <Popover title={t('canvas.layerAnimation')} width={ANIMATION_TOOL_WIDTH} side="right" align="start" trigger={trigger} open={open} onOpenChange={onOpenChange}>
      <AnimationTool {...props} />
    </Popover>
  );
}

/** The new frame-by-frame state for a change; switching the mode off also stops playback. */
export function nextAnimationState(current: AnimationState, change: Partial<AnimationState>): AnimationState {
  const next = { ...current, ...change };
  return next.enabled ? next : { ...next, playing: false };
}

export function AnimationTool({ state, handlers }: AnimationToolProps) {
  const { t } = useTranslation();
  const layer = state.layers.find((entry) => entry.id === state.activeLayerId);
  const animation = state.animation;
  const change = (patch: Partial<AnimationState>): void => handlers.changeAnimation(nextAnimationState(animation, patch));
  const noOnion = animation.onionFrames <= 0;
  return (
    <div className="animation-tool">
      {layer && (
        <>
          <BarSlider
            label={t('canvas.animationStrength')}
            value={Math.round(layer.animStrength * 100)}
            scale={{ min: 0, max: 200, step: 5 }}
            unit="%"
            onChange={(percent) => handlers.setLayerAnimation(layer.id, percent / 100, layer.animSpeed)}
          />
          <BarSlider
            label={t('canvas.animationSpeed')}
            value={layer.animSpeed}
            scale={{ min: 0.25, max: 4, step: 0.25 }}
            onChange={(speed) => handlers.setLayerAnimation(layer.id, layer.animStrength, speed)}
          />
        </>
      )}
      <div className="animation-tool-divider" />
      <Switch label={t('canvas.animMode')} hint={t('canvas.animModeHint')} checked={animation.enabled} onCheckedChange={(enabled) => change({ enabled })} />
      {animation.enabled && (
        <>
          <Segmented
            label={t('canvas.playbackMode')}
            value={animation.loopMode}
            options={LOOP_MODES.map((mode) => ({ id: mode, label: t(`canvas.loop_${mode}`) }))}
            onValueChange={(loopMode) => change({ loopMode })}
          />
          <div className="animation-tool-stepper">
            <span className="animation-tool-stepper-label">{t('canvas.onionFrames')}</span>
            <IconButton
              label={t('canvas.fewerOnionFrames')}
              icon={<Minus />}
              size="sm"
              disabled={animation.onionFrames <= 0}
              onClick={() => change({ onionFrames: Math.max(0, animation.onionFrames - 1) })}
            />
            <output className="animation-tool-stepper-value" aria-live="polite">
              {animation.onionFrames}
            </output>
            <IconButton
              label={t('canvas.moreOnionFrames')}
              icon={<Plus />}
              size="sm"
              disabled={animation.onionFrames >= MAX_ONION_FRAMES}
              onClick={() => change({ onionFrames: Math.min(MAX_ONION_FRAMES, animation.onionFrames + 1) })}
            />
          </div>
          <BarSlider
            label={t('canvas.onionOpacity')}
            value={animation.onionOpacity}
            scale={{ min: 0, max: 1, step: 0.05 }}
            unit="%"
            displayFactor={100}
            disabled={noOnion}
            onChange={(onionOpacity) => change({ onionOpacity })}
          />
          <Switch
            label={t('canvas.onionTint')}
            hint={t('canvas.onionTintHint')}
            checked={animation.colorTint}
            disabled={noOnion}
            onCheckedChange={(colorTint) => change({ colorTint })}
          />
        </>
      )}
    </div>
  );
}
