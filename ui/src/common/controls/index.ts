export { BarSlider, type BarSliderProps } from './BarSlider';
export type { BarScale } from './barScale';
export { DockCard, type DockCardProps } from './DockCard';
export { IconButton, type IconButtonProps } from './IconButton';
export { Popover, type PopoverProps } from './Popover';
export { SearchField, type SearchFieldProps } from './SearchField';
export { Tabs, type TabItem, type TabsProps } from './Tabs';
export { Tip, type TipProps } from './Tip';
