// One drawing in the explorer's grid: its thumbnail, title, size and age, the hover actions and
// the in-place title field.
import { Check, MoreHorizontal, Share } from 'lucide-react';
import { memo, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { IconButton } from '../../common/controls';
import { cardGeometry, relativeAge } from '../explorerModel';
import type { ProjectEntry } from '../projectMeta';
import { TitleField } from './TitleField';
import './ProjectCard.css';

/** What a card asks of the screen. One object for all cards, kept for the screen's life. */
export interface ProjectCardActions {
  click(project: ProjectEntry, event: MouseEvent, card: HTMLElement): void;
  contextMenu(project: ProjectEntry, event: MouseEvent): void;
  export(project: ProjectEntry): void;
  more(project: ProjectEntry, anchor: DOMRect): void;
  rename(project: ProjectEntry, title: string | undefined): void;
}

export interface ProjectCardProps {
  project: ProjectEntry;
  width: number;
  thumbnail: string | undefined;
  selected: boolean;
  renaming: boolean;
  actions: ProjectCardActions;
}

// A card draws again only when its own props change: a grid of a hundred cards must not redraw
// for a change elsewhere on the screen.
export const ProjectCard = memo(function ProjectCard({ project, width, thumbnail, selected, renaming, actions }: ProjectCardProps) {
  const { t, i18n } = useTranslation();
  // Ages count from when the card was first shown, so labels do not tick while looking at them.
  const [shownAt] = useState(() => Date.now());
  const age = relativeAge(project.updatedAt, shownAt, i18n.language);
  const geometry = cardGeometry(width, project.width, project.height);
  return (
    <div
      className="project-card"
      role="listitem"
      data-selected={selected || undefined}
      data-project-id={project.id}
      style={{ width }}
      onClick={(event) => {
        if (!renaming) actions.click(project, event, event.currentTarget);
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        actions.contextMenu(project, event);
      }}
    >
      <button
        type="button"
        className="project-card-area"
        style={{ height: geometry.areaHeight }}
        aria-label={t('library.openDrawing', { title: project.title })}
        aria-pressed={selected}
      >
        <span
          className="project-card-thumb"
          style={{
            width: geometry.thumbWidth,
            height: geometry.thumbHeight,
            backgroundImage: thumbnail ? `url(data:image/png;base64,${thumbnail})` : undefined,
          }}
        />
      </button>
      <div className="project-card-text">
        {renaming ? (
          <TitleField label={t('library.titleField')} initial={project.title} onDone={(title) => actions.rename(project, title)} className="project-card-field" />
        ) : (
          <div className="project-card-title">{project.title}</div>
        )}
        <div className="project-card-meta">
          {project.width} × {project.height} · {t(age.key, age.values)}
        </div>
      </div>
      <div className="project-card-actions" onClick={(event) => event.stopPropagation()}>
        <IconButton label={t('explorer.export')} icon={<Share size={15} />} size="sm" className="project-card-action" onClick={() => actions.export(project)} />
        <IconButton
          label={t('desktop.explorer.more')}
          icon={<MoreHorizontal size={16} />}
          size="sm"
          className="project-card-action"
          onClick={(event) => actions.more(project, event.currentTarget.getBoundingClientRect())}
        />
      </div>
      {selected && (
        <span className="project-card-tick" aria-hidden>
          <Check size={14} strokeWidth={3} />
        </span>
      )}
    </div>
  );
});
