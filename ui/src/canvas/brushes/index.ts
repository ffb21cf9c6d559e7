export * from './types';
export { ALL_BRUSHES, BRUSH_CATEGORIES } from './catalogue';
export * from './brushes';
export * from './sliders';
