// The most recent drawing, offered to pick up again; its last frames play while the explorer has
// the focus.
import { Play, Share } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { FRAME_LOOP_MS, relativeAge } from '../explorerModel';
import type { ProjectEntry } from '../projectMeta';
import '../../common/controls/TextButton.css';
import './ContinueCard.css';

const PICTURE_HEIGHT = 180;
const MIN_ASPECT = 0.6;
const MAX_ASPECT = 1.4;

export interface ContinueCardProps {
  project: ProjectEntry;
  thumbnail: string | undefined;
  /** The drawing's last frames, when at least two are known. */
  frames: readonly string[] | undefined;
  animate: boolean;
  onContinue(picture: HTMLElement): void;
  onExport(): void;
}

export function ContinueCard({ project, thumbnail, frames, animate, onContinue, onExport }: ContinueCardProps) {
  const { t, i18n } = useTranslation();
  const [shownAt] = useState(() => Date.now());
  const [frame, setFrame] = useState(0);
  const frameCount = frames?.length ?? 0;
  useEffect(() => {
    if (!animate || frameCount < 2) {
      setFrame(0);
      return;
    }
    const timer = window.setInterval(() => setFrame((current) => (current + 1) % frameCount), FRAME_LOOP_MS);
    return () => window.clearInterval(timer);
  }, [animate, frameCount]);
  const age = relativeAge(project.updatedAt, shownAt, i18n.language);
  const aspect = Math.min(MAX_ASPECT, Math.max(MIN_ASPECT, project.width / project.height));
  const picture = frames?.[frame] ?? thumbnail;
  return (
    <section className="continue-card" aria-labelledby="continue-card-title">
      <div
        className="continue-card-picture"
        style={{
          width: Math.round(PICTURE_HEIGHT * aspect),
          height: PICTURE_HEIGHT,
          backgroundImage: picture ? `url(data:image/png;base64,${picture})` : undefined,
        }}
      />
      <div className="continue-card-text">
        <div className="continue-card-eyebrow" id="continue-card-title">
          {t('explorer.continueTitle')}
        </div>
        <div className="continue-card-title">{project.title}</div>
        <div className="continue-card-age">{t(age.key, age.values)}</div>
        <div className="continue-card-actions">
          <button
            type="button"
            className="text-button text-button-primary"
            onClick={(event) => {
              const card = event.currentTarget.closest('.continue-card');
              onContinue((card?.querySelector('.continue-card-picture') as HTMLElement | null) ?? event.currentTarget);
            }}
          >
            <Play size={15} aria-hidden />
            {t('explorer.continue')}
          </button>
          <button type="button" className="text-button" onClick={onExport}>
            <Share size={15} aria-hidden />
            {t('explorer.export')}
          </button>
        </div>
      </div>
    </section>
  );
}
