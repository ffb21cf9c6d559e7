import { Heart } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { BrushDefinition } from '../canvas/brushes';
import { PREVIEW_FRAME_MS, type BrushPreviewCache, type PlannedPreview } from './brushPreviews';

export interface BrushTileProps {
  brush: BrushDefinition;
  selected: boolean;
  favorite: boolean;
  isNew: boolean;
  preview: PlannedPreview | undefined;
  previews: BrushPreviewCache;
  onPick(brushId: string): void;
  onToggleFavorite(brushId: string): void;
}

/** The frames of a preview once rendered; a failed render leaves the tile without a picture. */
function usePreviewFrames(preview: PlannedPreview | undefined, previews: BrushPreviewCache): string[] | undefined {
  const [frames, setFrames] = useState<{ key: string; frames: string[] }>();
  // The plan is made anew at every render; only a change of its key asks again.
  const latest = useRef(preview);
  latest.current = preview;
  const key = preview?.key;
  useEffect(() => {
    const planned = latest.current;
    if (!planned) return;
    let current = true;
    previews.request(planned).then(
      (rendered) => current && setFrames({ key: planned.key, frames: rendered }),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [key, previews]);
  if (!preview) return undefined;
  return frames?.key === preview.key ? frames.frames : previews.cached(preview.key);
}

export function BrushTile({ brush, selected, favorite, isNew, preview, previews, onPick, onToggleFavorite }: BrushTileProps) {
  const { t } = useTranslation();
  const frames = usePreviewFrames(preview, previews);
  const [frame, setFrame] = useState(0);
  const frameCount = frames?.length ?? 0;
  useEffect(() => {
    setFrame(0);
    if (frameCount < 2) return;
    const timer = setInterval(() => setFrame((index) => (index + 1) % frameCount), PREVIEW_FRAME_MS);
    return () => clearInterval(timer);
  }, [frameCount, frames]);
  const image = frames?.[frame % Math.max(1, frameCount)];
  return (
    <div className="brush-tile" data-selected={selected || undefined}>
      <button type="button" className="brush-tile-pick" aria-pressed={selected} onClick={() => onPick(brush.id)}>
        <span className="brush-tile-preview">
          {image && <img src={`data:image/png;base64,${image}`} alt="" draggable={false} />}
        </span>
        <span className="brush-tile-name">{brush.name}</span>
        {isNew && <span className="brush-tile-new">{t('whatsNew.new')}</span>}
      </button>
      <button
        type="button"
        className="brush-tile-heart"
        data-favorite={favorite || undefined}
        aria-label={t(favorite ? 'canvas.removeFavorite' : 'canvas.addFavorite', { name: brush.name })}
        onClick={() => onToggleFavorite(brush.id)}
      >
        <Heart aria-hidden />
      </button>
    </div>
  );
}
