// The explorer's header: where we are and how many drawings show; with a selection its count and
// actions, otherwise the search, the sort and the thumbnail size.
import * as DropdownMenu from '@radix-ui/react-dropdown-menu';
import { ArrowDownUp, Check, ChevronDown } from 'lucide-react';
import type { Ref } from 'react';
import { useTranslation } from 'react-i18next';
import { BarSlider, SearchField } from '../../common/controls';
import { SORT_KEYS, THUMB_SIZE, type SortKey } from '../explorerModel';
import './AnchoredMenu.css';
import './ExplorerHeader.css';

const SORT_LABEL: Record<SortKey, string> = {
  recent: 'desktop.explorer.sortRecent',
  name: 'desktop.explorer.sortName',
  created: 'desktop.explorer.sortCreated',
};

export interface ExplorerHeaderProps {
  title: string;
  count: number;
  selected: number;
  search: string;
  sort: SortKey;
  thumbSize: number;
  searchRef: Ref<HTMLDivElement>;
  onSearch(text: string): void;
  onSort(sort: SortKey): void;
  onThumbSize(size: number): void;
  onClearSelection(): void;
  onDeleteSelection(): void;
}

export function ExplorerHeader(props: ExplorerHeaderProps) {
  const { t } = useTranslation();
  return (
    <header className="explorer-header">
      <div className="explorer-header-where">
        <h1 className="explorer-header-title">{props.title}</h1>
        <span className="explorer-header-count" aria-label={t('library.projectCount', { count: props.count })}>
          {props.count}
        </span>
      </div>
      {props.selected > 0 ? (
        <div className="explorer-header-tools">
          <span className="explorer-header-selected">{t('desktop.explorer.selection', { count: props.selected })}</span>
          <button type="button" className="text-button" onClick={props.onClearSelection}>
            {t('explorer.cancel')}
          </button>
          <button type="button" className="text-button text-button-danger" onClick={props.onDeleteSelection}>
            {t('explorer.delete', { count: props.selected })}
          </button>
        </div>
      ) : (
        <div className="explorer-header-tools">
          <div className="explorer-header-search" ref={props.searchRef}>
            <SearchField
              label={t('desktop.explorer.search')}
              clearLabel={t('library.clearSearch')}
              placeholder={t('desktop.explorer.search')}
              value={props.search}
              onChange={props.onSearch}
            />
          </div>
          <DropdownMenu.Root modal={false}>
            <DropdownMenu.Trigger
              className="explorer-header-sort"
              aria-label={t('library.sortChooser', { sort: t(SORT_LABEL[props.sort]) })}
            >
              <ArrowDownUp size={15} aria-hidden />
              <span>{t(SORT_LABEL[props.sort])}</span>
              <ChevronDown size={14} aria-hidden />
            </DropdownMenu.Trigger>
            <DropdownMenu.Portal>
              <DropdownMenu.Content className="anchored-menu" align="end" sideOffset={6} collisionPadding={8}>
                <DropdownMenu.Label className="anchored-menu-label">{t('desktop.explorer.sortBy')}</DropdownMenu.Label>
                <DropdownMenu.RadioGroup value={props.sort} onValueChange={(value) => props.onSort(value as SortKey)}>
                  {SORT_KEYS.map((key) => (
                    <DropdownMenu.RadioItem key={key} value={key} className="anchored-menu-item">
                      <span>{t(SORT_LABEL[key])}</span>
                      <DropdownMenu.ItemIndicator>
                        <Check size={15} aria-hidden />
                      </DropdownMenu.ItemIndicator>
                    </DropdownMenu.RadioItem>
                  ))}
                </DropdownMenu.RadioGroup>
              </DropdownMenu.Content>
            </DropdownMenu.Portal>
          </DropdownMenu.Root>
          <div className="explorer-header-size">
            <BarSlider
              label={t('desktop.explorer.thumbSize')}
              value={props.thumbSize}
              scale={{ min: THUMB_SIZE.min, max: THUMB_SIZE.max, step: THUMB_SIZE.step }}
              formatValue={(size) => `${Math.round(((size - THUMB_SIZE.min) / (THUMB_SIZE.max - THUMB_SIZE.min)) * 100)} %`}
              onChange={props.onThumbSize}
            />
          </div>
        </div>
      )}
    </header>
  );
}
