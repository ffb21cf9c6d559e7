// What each release brought, newest first, and what the what's-new dialog may list from it.
import {
  Copy,
  Disc3,
  FilePlus,
  FlipHorizontal2,
  Folder,
  Images,
  Lasso,
  Layers,
  LayoutDashboard,
  Leaf,
  type LucideIcon,
  PanelBottom,
  PenTool,
  Save,
  Share2,
  ShieldCheck,
  Smartphone,
  Sparkles,
  WandSparkles,
} from 'lucide-react';
import { brushAvailable, EXPECTED_ENGINE_BUILD } from '../engine/buildInfo';

export type Platform = 'desktop' | 'android' | 'ios';

export interface ReleaseFeature {
  id: string;
  icon: LucideIcon;
  /** Brushes the feature needs; it is listed only when the engine offers all of them. */
  brushes?: readonly string[];
  /** The brush "Try it" opens a new canvas with. */
  tryBrush?: string;
  /** Only these platforms list it; absent means every platform. */
  platforms?: readonly Platform[];
}

export interface Release {
  version: number;
  label: string;
  features: readonly ReleaseFeature[];
}

export const WHATS_NEW_VERSION = 3;
export const THIS_PLATFORM: Platform = 'desktop';

export const RELEASES: readonly Release[] = [
  {
    version: 3,
    label: '1.2',
    features: [
      { id: 'lasso', icon: Lasso },
      { id: 'newProject', icon: FilePlus },
      { id: 'exportEffects', icon: WandSparkles },
      { id: 'frameWheel', icon: Disc3 },
      { id: 'nature', icon: Leaf, brushes: ['grass', 'rain'], tryBrush: 'grass' },
    ],
  },
  {
    version: 2,
    label: '1.1.2',
    features: [
      { id: 'particles', icon: Sparkles, brushes: ['stardust', 'embers'], tryBrush: 'stardust' },
      { id: 'symmetry', icon: FlipHorizontal2 },
      { id: 'mergeLayers', icon: Layers },
      { id: 'androidSmooth', icon: Smartphone, platforms: ['android'] },
    ],
  },
  {
    version: 1,
    label: '1.1',
    features: [
      { id: 'frameEcho', icon: PenTool, brushes: ['frameEcho'] },
      { id: 'canvasUi', icon: LayoutDashboard },
      { id: 'bottomBar', icon: PanelBottom },
      { id: 'instantSave', icon: Save },
      { id: 'trio', icon: PenTool, tryBrush: 'trio' },
      { id: 'gallery', icon: Images, platforms: ['android'] },
      { id: 'export', icon: Share2 },
      { id: 'duplicate', icon: Copy },
      { id: 'explorer', icon: Folder },
      { id: 'stability', icon: ShieldCheck, platforms: ['android'] },
    ],
  },
];

/** The release whose version is the current one, else the oldest listed. */
export function currentRelease(releases: readonly Release[] = RELEASES): Release | undefined {
  return releases.find((release) => release.version === WHATS_NEW_VERSION) ?? releases[releases.length - 1];
}

export const featureTitleKey = (feature: ReleaseFeature) => `whatsNew.${feature.id}Title`;
export const featureBodyKey = (feature: ReleaseFeature) => `whatsNew.${feature.id}Body`;

/** The features of a release this platform can show: its own, and only with all their brushes. */
export function availableFeatures(
  release: Release,
  platform: Platform = THIS_PLATFORM,
  engineBuild: string = EXPECTED_ENGINE_BUILD,
): ReleaseFeature[] {
  return release.features.filter(
    (feature) =>
      (!feature.platforms || feature.platforms.includes(platform)) &&
      (feature.brushes ?? []).every((brush) => brushAvailable(brush, engineBuild)),
  );
}

/** The brushes the current release brought, which carry a "New" badge until picked. */
export function currentReleaseBrushes(): string[] {
  return (currentRelease()?.features ?? []).flatMap((feature) => feature.brushes ?? []);
}
