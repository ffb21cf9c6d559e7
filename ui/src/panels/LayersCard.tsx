import { ArrowDown, ArrowUp, ChevronDown, CopyPlus, Eye, EyeOff, GripVertical, Lock, LockOpen, Merge, Plus, Trash2 } from 'lucide-react';
import { useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { BarSlider, DockCard, IconButton, Popover } from '../common/controls';
import { hsvToHex } from './color';
import { ColorPlane, HueSlider } from './ColorPlane';
import type { BlendMode, LayerEntry, PanelHandlers, PanelState } from './contract';
import { dropRow, LAYER_ROW_PITCH, renamedLayerName, reorderForDrag } from './layerDrag';
import { useHsv } from './useHsv';
import './LayersCard.css';

export const BLEND_MODES: readonly BlendMode[] = [
  'normal',
  'multiply',
  'darken',
  'colorBurn',
  'linearBurn',
  'darkerColor',
  'lighten',
  'screen',
  'colorDodge',
  'add',
  'lighterColor',
  'overlay',
  'softLight',
  'hardLight',
  'vividLight',
  'linearLight',
  'pinLight',
  'hardMix',
  'difference',
  'exclusion',
  'subtract',
  'divide',
  'hue',
  'saturation',
  'color',
  'luminosity',
];

const BLEND_POPOVER_WIDTH = 240;
const BACKGROUND_PLANE_WIDTH = 248;
/** The square plus the popover's padding. */
const BACKGROUND_POPOVER_WIDTH = BACKGROUND_PLANE_WIDTH + 24;
const BACKGROUND_PLANE_HEIGHT = 160;

export interface LayersCardProps {
  state: PanelState;
  handlers: PanelHandlers;
  expanded?: boolean;
  onExpandedChange?(expanded: boolean): void;
}

interface RowDrag {
  row: number;
  startY: number;
  dy: number;
}

export function LayersCard({ state, handlers, expanded, onExpandedChange }: LayersCardProps) {
  const { t } = useTranslation();
  const count = state.layers.length;
  const activeIndex = state.layers.findIndex((layer) => layer.id === state.activeLayerId);
  const active = state.layers[activeIndex];
  const rows = [...state.layers].reverse();
  const [drag, setDrag] = useState<RowDrag | null>(null);
  const dropAt = drag ? dropRow(drag.row, drag.dy, count) : null;

  const move = (row: number, dy: number): void => {
    const change = reorderForDrag(row, dy, count);
    if (change) handlers.reorderLayer(change.from, change.to);
  };

  return (
    <DockCard title={t('canvas.layers')} expanded={expanded} onExpandedChange={onExpandedChange} className="layers-card">
      {active && (
        <div className="layers-card-active">
          <BlendChooser mode={active.blendMode} onChoose={(mode) => handlers.setLayerBlendMode(active.id, mode)} />
          <BarSlider
            label={t('desktop.opacity')}
            value={active.opacity}
            scale={{ min: 0, max: 1, step: 0.01 }}
            unit="%"
            displayFactor={100}
            onChange={(opacity) => handlers.setLayerOpacity(active.id, opacity)}
          />
        </div>
      )}
      <ul className="layers-list" aria-label={t('canvas.layerList')}>
        {rows.map((layer, row) => (
          <LayerRow
            key={layer.id}
            layer={layer}
            row={row}
            active={layer.id === state.activeLayerId}
            thumbnail={state.layerThumbnails[layer.id]}
            handlers={handlers}
            dragOffset={drag?.row === row ? drag.dy : null}
            dropLine={drag !== null && dropAt === row && dropAt !== drag.row ? (dropAt < drag.row ? 'above' : 'below') : null}
            onGripDown={(event) => {
              if (event.button !== 0) return;
              event.currentTarget.setPointerCapture?.(event.pointerId);
              setDrag({ row, startY: event.clientY, dy: 0 });
            }}
            onGripMove={(event) => {
              if (drag?.row === row) setDrag({ ...drag, dy: event.clientY - drag.startY });
            }}
            onGripUp={(event) => {
              if (drag?.row !== row) return;
              setDrag(null);
              move(row, event.clientY - drag.startY);
            }}
            onGripCancel={() => setDrag(null)}
            onGripKey={(event) => {
              const direction = event.key === 'ArrowUp' ? -1 : event.key === 'ArrowDown' ? 1 : 0;
              if (direction === 0) return;
              event.preventDefault();
              move(row, direction * LAYER_ROW_PITCH);
            }}
          />
        ))}
      </ul>
      <BackgroundRow state={state} handlers={handlers} />
      <div className="layers-card-footer">
        <IconButton label={t('canvas.newLayer')} icon={<Plus />} size="sm" onClick={handlers.addLayer} />
        <IconButton label={t('canvas.duplicateLayer')} icon={<CopyPlus />} size="sm" disabled={!active} onClick={() => active && handlers.duplicateLayer(active.id)} />
        <IconButton
          label={t('canvas.moveLayerUp')}
          icon={<ArrowUp />}
          size="sm"
          disabled={!active || activeIndex >= count - 1}
          onClick={() => handlers.reorderLayer(activeIndex, activeIndex + 1)}
        />
        <IconButton
          label={t('canvas.moveLayerDown')}
          icon={<ArrowDown />}
          size="sm"
          disabled={!active || activeIndex <= 0}
          onClick={() => handlers.reorderLayer(activeIndex, activeIndex - 1)}
        />
        <IconButton label={t('canvas.mergeDown')} icon={<Merge />} size="sm" disabled={!active || activeIndex <= 0} onClick={() => active && handlers.mergeLayerDown(active.id)} />
        <IconButton label={t('canvas.deleteLayer')} icon={<Trash2 />} size="sm" disabled={!active || count <= 1} onClick={() => active && handlers.deleteLayer(active.id)} />
      </div>
    </DockCard>
  );
}

function BlendChooser({ mode, onChoose }: { mode: BlendMode; onChoose(mode: BlendMode): void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <Popover
      title={t('canvas.blendMode')}
      width={BLEND_POPOVER_WIDTH}
      align="start"
      open={open}
      onOpenChange={setOpen}
      trigger={
        <button type="button" className="layers-blend-trigger" aria-label={`${t('canvas.blendMode')}: ${t(`canvas.blend.${mode}`)}`}>
          <span>{t(`canvas.blend.${mode}`)}</span>
          <ChevronDown aria-hidden />
        </button>
      }
    >
      <div className="layers-blend-list" role="listbox" aria-label={t('canvas.blendMode')}>
        {BLEND_MODES.map((option) => (
          <button
            key={option}
            type="button"
            role="option"
            aria-selected={option === mode}
            className="layers-blend-option"
            onClick={() => {
              setOpen(false);
              if (option !== mode) onChoose(option);
            }}
          >
            {t(`canvas.blend.${option}`)}
          </button>
        ))}
      </div>
    </Popover>
  );
}

interface LayerRowProps {
  layer: LayerEntry;
  row: number;
  active: boolean;
  thumbnail: string | undefined;
  handlers: PanelHandlers;
  dragOffset: number | null;
  dropLine: 'above' | 'below' | null;
  onGripDown(event: PointerEvent<HTMLButtonElement>): void;
  onGripMove(event: PointerEvent<HTMLButtonElement>): void;
  onGripUp(event: PointerEvent<HTMLButtonElement>): void;
  onGripCancel(): void;
  onGripKey(event: KeyboardEvent<HTMLButtonElement>): void;
}

function LayerRow({ layer, active, thumbnail, handlers, dragOffset, dropLine, ...grip }: LayerRowProps) {
  const { t } = useTranslation();
  const [renaming, setRenaming] = useState(false);
  const name = layer.name;
  return (
    <li
      className="layer-row"
      data-active={active || undefined}
      data-hidden={!layer.visible || undefined}
      data-locked={layer.locked || undefined}
      data-dragging={dragOffset !== null || undefined}
      data-drop={dropLine ?? undefined}
      style={dragOffset !== null ? { transform: `translateY(${dragOffset}px)` } : undefined}
    >
      <IconButton
        label={t(layer.visible ? 'canvas.hideLayer' : 'canvas.showLayer', { name })}
        icon={layer.visible ? <Eye /> : <EyeOff />}
        size="sm"
        onClick={() => handlers.setLayerVisibility(layer.id, !layer.visible)}
      />
      <span className="layer-row-thumb" aria-hidden>
        {thumbnail && <img src={thumbnail} alt="" draggable={false} style={{ opacity: layer.opacity }} />}
      </span>
      <div className="layer-row-text">
        {renaming ? (
          <RenameField
            name={name}
            onDone={(typed) => {
              setRenaming(false);
              const next = typed === undefined ? undefined : renamedLayerName(typed, name);
              if (next !== undefined) handlers.renameLayer(layer.id, next);
            }}
          />
        ) : (
          <button
            type="button"
            className="layer-row-name"
            aria-label={active && !layer.locked ? t('canvas.renameLayer', { name }) : t('canvas.activateLayer', { name })}
            aria-current={active || undefined}
            onClick={() => {
              if (!active) handlers.setActiveLayer(layer.id);
              else if (!layer.locked) setRenaming(true);
            }}
          >
            {name}
          </button>
        )}
        {layer.blendMode !== 'normal' && <span className="layer-row-blend">{t(`canvas.blend.${layer.blendMode}`)}</span>}
      </div>
      <IconButton
        className="layer-row-lock"
        label={t(layer.locked ? 'canvas.unlockLayer' : 'canvas.lockLayer', { name })}
        icon={layer.locked ? <Lock /> : <LockOpen />}
        size="sm"
        pressed={layer.locked}
        onClick={() => handlers.setLayerLocked(layer.id, !layer.locked)}
      />
      <button
        type="button"
        className="layer-row-grip"
        aria-label={t('canvas.moveLayerGrip', { name })}
        onPointerDown={grip.onGripDown}
        onPointerMove={grip.onGripMove}
        onPointerUp={grip.onGripUp}
        onPointerCancel={grip.onGripCancel}
        onKeyDown={grip.onGripKey}
      >
        <GripVertical aria-hidden />
      </button>
    </li>
  );
}

/** Renames in place: Enter or leaving commits, Escape gives the old name back (undefined). */
function RenameField({ name, onDone }: { name: string; onDone(typed: string | undefined): void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(name);
  const done = useRef(false);
  const finish = (typed: string | undefined): void => {
    if (done.current) return;
    done.current = true;
    onDone(typed);
  };
  return (
    <input
      className="layer-row-rename"
      aria-label={t('canvas.layerName')}
      autoFocus
      value={text}
      onFocus={(event) => event.currentTarget.select()}
      onChange={(event) => setText(event.currentTarget.value)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') finish(text);
        else if (event.key === 'Escape') {
          event.stopPropagation();
          finish(undefined);
        }
      }}
      onBlur={() => finish(text)}
    />
  );
}

function BackgroundRow({ state, handlers }: { state: PanelState; handlers: PanelHandlers }) {
  const { t } = useTranslation();
  const { background } = state;
  const [hsv, setHsv] = useHsv(background.color);
  return (
    <div className="layers-background" data-hidden={!background.enabled || undefined}>
      <Popover
        title={t('canvas.backgroundColor')}
        width={BACKGROUND_POPOVER_WIDTH}
        align="start"
        trigger={<button type="button" className="layers-background-swatch" style={{ backgroundColor: background.color }} aria-label={t('canvas.backgroundColor')} />}
      >
        <ColorPlane
          hsv={hsv}
          width={BACKGROUND_PLANE_WIDTH}
          height={BACKGROUND_PLANE_HEIGHT}
          onPreview={setHsv}
          onCommit={(next) => {
            setHsv(next);
            handlers.setBackground({ ...background, color: hsvToHex(next) });
          }}
        />
        <HueSlider
          hsv={hsv}
          width={BACKGROUND_PLANE_WIDTH}
          onPreview={setHsv}
          onCommit={(next) => {
            setHsv(next);
            handlers.setBackground({ ...background, color: hsvToHex(next) });
          }}
        />
      </Popover>
      <span className="layers-background-label">{t('canvas.background')}</span>
      <IconButton
        label={t(background.enabled ? 'canvas.hideBackground' : 'canvas.showBackground')}
        icon={background.enabled ? <Eye /> : <EyeOff />}
        size="sm"
        onClick={() => handlers.setBackground({ ...background, enabled: !background.enabled })}
      />
    </div>
  );
}
