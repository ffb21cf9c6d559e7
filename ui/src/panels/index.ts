export { AnimationTool, AnimationToolPopover, nextAnimationState } from './AnimationTool';
export { BrushesCard, type BrushesCardProps, type BrushesTab } from './BrushesCard';
export { ColorCard } from './ColorCard';
export { FrameTimeline, type FrameTimelineProps } from './FrameTimeline';
export { LayersCard, BLEND_MODES } from './LayersCard';
export { CanvasSettingsPanel, SettingsPopover } from './SettingsPopover';
export { sanitizeSymmetry, MIN_SYMMETRY_BRANCHES, MAX_SYMMETRY_BRANCHES } from './symmetry';
export type * from './contract';
