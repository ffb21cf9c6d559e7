import { ChevronDown } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { findBrush, formatSliderValue, getSlidersForBrush, sliderValue, type BrushSlider } from '../canvas/brushes';
import { BarSlider, DockCard, Popover, SearchField, Tabs } from '../common/controls';
import { BrushPreviewCache, planPreview } from './brushPreviews';
import { initialCategory, pickerCategories, searchBrushes, type PickerCategoryId } from './brushSearch';
import { categoryIcon } from './categoryIcons';
import type { PanelHandlers, PanelState } from './contract';
import { BrushTile } from './BrushTile';
import { newBrushIds } from './newBrushes';
import { markBrushSeen, readFavoriteBrushes, toggleFavoriteBrush } from './panelStore';
import './BrushesCard.css';

export type BrushesTab = 'brushes' | 'settings';

export interface BrushesCardProps {
  state: PanelState;
  handlers: PanelHandlers;
  /** The open tab, when the screen chooses it (its brush button opens one or the other). */
  tab?: BrushesTab;
  onTabChange?(tab: BrushesTab): void;
  expanded?: boolean;
  onExpandedChange?(expanded: boolean): void;
}

const TILE_WIDTH_SHARE = 0.485;
/** Previews are drawn in white on the dark card. */
const PREVIEW_COLOR = '#FFFFFF';

/** Width of the list, followed as the dock is resized. */
function useElementWidth(element: HTMLElement | null): number {
  const [width, setWidth] = useState(0);
  useEffect(() => {
    if (!element) return;
    setWidth(element.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, [element]);
  return width;
}

export function BrushesCard({ state, handlers, tab, onTabChange, expanded, onExpandedChange }: BrushesCardProps) {
  const { t } = useTranslation();
  const [ownTab, setOwnTab] = useState<BrushesTab>('brushes');
  const currentTab = tab ?? ownTab;
  const changeTab = (next: BrushesTab): void => {
    setOwnTab(next);
    onTabChange?.(next);
  };
  return (
    <DockCard title={t('canvas.brushes')} expanded={expanded} onExpandedChange={onExpandedChange} className="brushes-card">
      <Tabs
        label={t('canvas.brushPanel')}
        value={currentTab}
        onValueChange={changeTab}
        tabs={[
          { id: 'brushes', label: t('canvas.brushes'), content: <BrushPicker state={state} handlers={handlers} /> },
          { id: 'settings', label: t('desktop.toolSettings'), content: <BrushSettings state={state} handlers={handlers} /> },
        ]}
      />
    </DockCard>
  );
}

function BrushPicker({ state, handlers }: { state: PanelState; handlers: PanelHandlers }) {
  const { t } = useTranslation();
  const [favorites, setFavorites] = useState(() => readFavoriteBrushes());
  const [fresh, setFresh] = useState(() => newBrushIds());
  const [query, setQuery] = useState('');
  const categories = useMemo(() => pickerCategories(favorites, state.recentBrushes), [favorites, state.recentBrushes]);
  const [categoryId, setCategoryId] = useState<PickerCategoryId>(() => initialCategory(categories, state.brushId));
  const [chooserOpen, setChooserOpen] = useState(false);
  const category = categories.find((item) => item.id === categoryId) ?? categories[0];
  const searching = query.trim() !== '';
  const brushes = searching ? searchBrushes(query) : (category?.brushes ?? []);

  // One cache for the card's lifetime; it calls whatever request handler is current.
  const requestPreview = useRef(handlers.requestBrushPreview);
  requestPreview.current = handlers.requestBrushPreview;
  const previews = useMemo(() => new BrushPreviewCache((request) => requestPreview.current(request)), []);
  const [list, setList] = useState<HTMLElement | null>(null);
  const tileWidth = Math.round(useElementWidth(list) * TILE_WIDTH_SHARE);

  const pick = (brushId: string): void => {
    markBrushSeen(brushId);
    setFresh(newBrushIds());
    handlers.selectBrush(brushId);
  };

  return (
    <div className="brush-picker">
      <div className="brush-picker-bar">
        <Popover
          title={t('canvas.brushCategory')}
          width={240}
          align="start"
          open={chooserOpen}
          onOpenChange={setChooserOpen}
          trigger={
            <button type="button" className="brush-picker-category" aria-label={`${t('canvas.brushCategory')}: ${category ? t(category.labelKey) : ''}`}>
              {category && categoryIcon(category.id)}
              <span>{category ? t(category.labelKey) : ''}</span>
              <ChevronDown aria-hidden className="brush-picker-chevron" />
            </button>
          }
        >
          <div className="brush-category-list" role="listbox" aria-label={t('canvas.brushCategory')}>
            {categories.map((item) => (
              <button
                key={item.id}
                type="button"
                role="option"
                aria-selected={item.id === category?.id}
                className="brush-category-option"
                onClick={() => {
                  setCategoryId(item.id);
                  setQuery('');
                  setChooserOpen(false);
                }}
              >
                {categoryIcon(item.id)}
                <span className="brush-category-name">{t(item.labelKey)}</span>
                <span className="brush-category-count" aria-label={t('canvas.brushCount', { count: item.brushes.length })}>
                  {item.brushes.length}
                </span>
              </button>
            ))}
          </div>
        </Popover>
        <SearchField label={t('canvas.searchBrushes')} clearLabel={t('canvas.clearSearch')} placeholder={t('canvas.searchBrushes')} value={query} onChange={setQuery} />
      </div>
      <div className="brush-picker-tiles" ref={setList}>
        {brushes.length === 0 ? (
          <p className="brush-picker-empty">{t(searching ? 'canvas.noBrushMatch' : 'canvas.noBrushHere')}</p>
        ) : (
          brushes.map((brush) => (
            <BrushTile
              key={brush.id}
              brush={brush}
              selected={!state.eraser && brush.id === state.brushId}
              favorite={favorites.includes(brush.id)}
              isNew={fresh.has(brush.id)}
              previews={previews}
              preview={planPreview({
                brushId: brush.id,
                tileWidth,
                color: PREVIEW_COLOR,
                strokeWidth: state.size,
                overrides: brush.id === state.brushId ? state.brushOverrides : undefined,
                lowMemory: state.lowMemoryPreviews,
              })}
              onPick={pick}
              onToggleFavorite={(brushId) => setFavorites(toggleFavoriteBrush(brushId))}
            />
          ))
        )}
      </div>
    </div>
  );
}

function BrushSettings({ state, handlers }: { state: PanelState; handlers: PanelHandlers }) {
  const { t } = useTranslation();
  if (state.eraser) {
    return (
      <div className="brush-settings">
        <h3 className="brush-settings-title">{t('desktop.eraser')}</h3>
        <BarSlider
          label={t('canvas.eraserHardness')}
          value={state.eraserHardness}
          scale={{ min: 0, max: 1, step: 0.01 }}
          unit="%"
          displayFactor={100}
          onChange={handlers.setEraserHardness}
        />
      </div>
    );
  }
  const brush = findBrush(state.brushId);
  const sliders = brush ? getSlidersForBrush(brush) : [];
  const write = (slider: BrushSlider, value: number): void => {
    const change = slider.write(value);
    if (change.kind === 'animation') handlers.changeAnimationOverrides(change.patch);
    else handlers.changeBrushRenderOverrides(change.patch);
  };
  return (
    <div className="brush-settings">
      <h3 className="brush-settings-title">{brush?.name ?? state.brushId}</h3>
      {sliders.length === 0 || !brush ? (
        <p className="brush-picker-empty">{t('canvas.noBrushSettings')}</p>
      ) : (
        sliders.map((slider) => (
          <BarSlider
            key={slider.key}
            label={t(slider.labelKey)}
            value={sliderValue(slider, brush, state.brushOverrides.render, state.brushOverrides.animation)}
            scale={{ min: slider.min, max: slider.max, step: slider.step }}
            formatValue={(value) => formatSliderValue(slider, value)}
            onChange={(value) => write(slider, value)}
          />
        ))
      )}
    </div>
  );
}
