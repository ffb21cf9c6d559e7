// The explorer's left column: the logo, "Create a canvas", all drawings, the folders and, at the
// bottom, the settings.
import { Folder as FolderIcon, Images, Plus } from 'lucide-react';
import type { MouseEvent, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Tip } from '../../common/controls';
import type { Folder } from '../projects';
import { TitleField } from './TitleField';
import './ExplorerSidebar.css';

export interface ExplorerSidebarProps {
  total: number;
  folders: readonly Folder[];
  counts: ReadonlyMap<string, number>;
  openFolderId: string | null;
  renamingFolderId: string | null;
  logo: ReactNode;
  settings: ReactNode;
  onCreate(): void;
  onOpenFolder(id: string | null): void;
  onFolderMenu(id: string, event: MouseEvent): void;
  onFolderRenamed(id: string, name: string | undefined): void;
}

export function ExplorerSidebar(props: ExplorerSidebarProps) {
  const { t } = useTranslation();
  return (
    <aside className="explorer-sidebar">
      <div className="explorer-sidebar-logo">{props.logo}</div>
      <Tip label={t('desktop.explorer.newCanvasHint')} side="right">
        <button type="button" className="explorer-sidebar-create" onClick={props.onCreate}>
          <Plus size={17} strokeWidth={2.4} aria-hidden />
          {t('desktop.explorer.create')}
        </button>
      </Tip>
      <nav className="explorer-sidebar-nav" aria-label={t('library.navigation')}>
        <button
          type="button"
          className="explorer-sidebar-item"
          aria-current={props.openFolderId === null ? 'page' : undefined}
          onClick={() => props.onOpenFolder(null)}
        >
          <Images size={16} aria-hidden />
          <span className="explorer-sidebar-name">{t('desktop.explorer.allDrawings')}</span>
          <span className="explorer-sidebar-count">{props.total}</span>
        </button>
        <div className="explorer-sidebar-heading">{t('explorer.folders')}</div>
        {props.folders.length === 0 && <p className="explorer-sidebar-hint">{t('desktop.explorer.foldersHint')}</p>}
        {props.folders.map((folder) =>
          props.renamingFolderId === folder.id ? (
            <div key={folder.id} className="explorer-sidebar-item" data-renaming>
              <FolderIcon size={16} aria-hidden />
              <TitleField
                label={t('library.folderNameField')}
                initial={folder.name}
                className="explorer-sidebar-field"
                onDone={(name) => props.onFolderRenamed(folder.id, name)}
              />
            </div>
          ) : (
            <button
              key={folder.id}
              type="button"
              className="explorer-sidebar-item"
              aria-current={props.openFolderId === folder.id ? 'page' : undefined}
              onClick={() => props.onOpenFolder(folder.id)}
              onContextMenu={(event) => {
                event.preventDefault();
                props.onFolderMenu(folder.id, event);
              }}
            >
              <FolderIcon size={16} aria-hidden />
              <span className="explorer-sidebar-name">{folder.name}</span>
              <span className="explorer-sidebar-count">{props.counts.get(folder.id) ?? 0}</span>
            </button>
          ),
        )}
      </nav>
      <div className="explorer-sidebar-bottom">{props.settings}</div>
    </aside>
  );
}
