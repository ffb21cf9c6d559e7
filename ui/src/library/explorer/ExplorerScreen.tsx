// The start screen: the user's drawings as a grid of cards, with folders, search, sort, selection,
// rename, duplicate, delete, the "continue" card and the new-canvas dialog.
import { Plus } from 'lucide-react';
import { startTransition, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import { prefersReducedMotion } from '../../canvas/screen/TransitionOverlay';
import {
  clickCard,
  explorerData,
  explorerShortcut,
  firstScreenCards,
  gridLayout,
  isTyping,
  keepUnchanged,
  moveTargets,
  NO_SELECTION,
  visibleProjects,
  type Selection,
} from '../explorerModel';
import { newCanvasOrigin, newCanvasPath, openProjectPath } from '../newCanvas';
import { pageLibrary } from '../pageLibrary';
import type { ProjectEntry } from '../projectMeta';
import type { Folder } from '../projects';
import { AnchoredMenu, type MenuAnchor, type MenuEntry } from './AnchoredMenu';
import { ContinueCard } from './ContinueCard';
import { DeleteDialog } from './DeleteDialog';
import { ExplorerHeader } from './ExplorerHeader';
import { ExplorerSidebar } from './ExplorerSidebar';
import { ExplorerToasts, useToasts } from './ExplorerToasts';
import { useExplorerPrefs } from './explorerPrefs';
import { NewCanvasDialog } from './NewCanvasDialog';
import { ProjectCard, type ProjectCardActions } from './ProjectCard';
import './ExplorerScreen.css';

type OpenMenu = { kind: 'project'; anchor: MenuAnchor; ids: string[] } | { kind: 'folder'; anchor: MenuAnchor; id: string };

interface LibraryView {
  projects: readonly ProjectEntry[];
  folders: readonly Folder[];
}

function readLibrary(): LibraryView {
  const library = pageLibrary();
  return { projects: library.listProjects(), folders: library.listFolders() };
}

function rectOf(element: Element): { left: number; top: number; width: number; height: number } {
  const { left, top, width, height } = element.getBoundingClientRect();
  return { left, top, width, height };
}

/** Re-reads the indexes on focus and on every change; thumbnails and frames bump a counter. */
function useLibraryView(): { view: LibraryView; pictures: number } {
  const [view, setView] = useState(readLibrary);
  const [pictures, setPictures] = useState(0);
  useEffect(() => {
    const refresh = () =>
      setView((previous) => {
        const next = readLibrary();
        const projects = keepUnchanged(previous.projects, next.projects);
        const folders = keepUnchanged(previous.folders, next.folders);
        return projects === previous.projects && folders === previous.folders ? previous : { projects, folders };
      });
    refresh();
    const unsubscribe = pageLibrary().subscribeProjectStorage((part) => {
      if (part === 'projects' || part === 'folders') refresh();
      else setPictures((count) => count + 1);
    });
    window.addEventListener('focus', refresh);
    return () => {
      unsubscribe();
      window.removeEventListener('focus', refresh);
    };
  }, []);
  return { view, pictures };
}

function useWindowFocus(): boolean {
  const [focused, setFocused] = useState(() => document.hasFocus());
  useEffect(() => {
    const focus = () => setFocused(true);
    const blur = () => setFocused(false);
    window.addEventListener('focus', focus);
    window.addEventListener('blur', blur);
    return () => {
      window.removeEventListener('focus', focus);
      window.removeEventListener('blur', blur);
    };
  }, []);
  return focused;
}

function useContentWidth(element: React.RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const target = element.current;
    if (!target) return;
    setWidth(target.clientWidth);
    const observer = new ResizeObserver(() => setWidth(target.clientWidth));
    observer.observe(target);
    return () => observer.disconnect();
  }, [element]);
  return width;
}

/**
 * How many of `total` cards to draw: at first only those that can fill the screen, so it shows
 * sooner; all of them once that has been painted (two frames later), as a transition that gives
 * way to input.
 */
function useCardsDrawn(total: number, firstScreen: number): number {
  const [all, setAll] = useState(false);
  const waiting = !all && firstScreen > 0 && total > firstScreen;
  useEffect(() => {
    if (!waiting) return;
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => startTransition(() => setAll(true)));
    });
    return () => cancelAnimationFrame(frame);
  }, [waiting]);
  return waiting ? firstScreen : total;
}

export interface ExplorerScreenProps {
  /** The product logo at the top of the sidebar. */
  logo?: ReactNode;
  /** The settings at the bottom of the sidebar. */
  settings?: ReactNode;
}

export function ExplorerScreen({ logo, settings }: ExplorerScreenProps) {
  const { t, i18n } = useTranslation();
  const navigate = useNavigate();
  const library = pageLibrary();
  const prefs = useExplorerPrefs();
  const { view, pictures } = useLibraryView();
  const focused = useWindowFocus();
  const [reducedMotion] = useState(prefersReducedMotion);
  const [selection, setSelection] = useState<Selection>(NO_SELECTION);
  const [renamingId, setRenamingId] = useState<string | null>(null);
  const [renamingFolderId, setRenamingFolderId] = useState<string | null>(null);
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const [deleting, setDeleting] = useState<string[] | null>(null);
  const [newCanvasOpen, setNewCanvasOpen] = useState(false);
  const { toasts, toast, dismiss } = useToasts();
  const contentRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLDivElement>(null);
  const contentWidth = useContentWidth(contentRef);

  const data = useMemo(() => explorerData(view.projects, view.folders), [view]);
  const openFolder = data.folders.find((folder) => folder.id === prefs.folderId) ?? null;
  const folderId = openFolder?.id ?? null;
  const visible = useMemo(
    () => visibleProjects(data.projects, { folderId, search: prefs.search, sort: prefs.sort, language: i18n.language }),
    [data.projects, folderId, prefs.search, prefs.sort, i18n.language],
  );
  const order = useMemo(() => visible.map((project) => project.id), [visible]);
  const grid = gridLayout(contentWidth, prefs.thumbSize);
  const cardsDrawn = useCardsDrawn(visible.length, firstScreenCards(grid, window.innerHeight));
  const byId = useMemo(() => new Map(data.projects.map((project) => [project.id, project])), [data.projects]);
  // Selected drawings that are still shown; the rest of a selection does not count.
  const selectedIds = order.filter((id) => selection.ids.has(id));

  const clearSelection = () => setSelection(NO_SELECTION);
  const openProject = (project: ProjectEntry, from: Element | null, share = false) => {
    void navigate(openProjectPath(project, share ? Date.now() : undefined), {
      state: from && !share ? { origin: rectOf(from) } : undefined,
    });
  };
  const createCanvas = (width: number, height: number) => {
    const origin = newCanvasOrigin(width, height, { width: window.innerWidth, height: window.innerHeight });
    void navigate(newCanvasPath(width, height, Date.now()), { state: { origin } });
  };
  const chosen = (ids: readonly string[]) =>
    ids.map((id) => byId.get(id)).filter((project): project is ProjectEntry => project !== undefined);

  const duplicate = (ids: readonly string[]) => {
    let copies = 0;
    for (const project of chosen(ids)) {
      if (library.duplicateProject(project.id, t('explorer.duplicateTitle', { title: project.title }))) copies++;
    }
    if (copies > 0) toast(t('explorer.duplicated'));
  };
  const moveToNewFolder = (ids: readonly string[]) => {
    const folder = library.createFolder(t('explorer.newFolderName', { n: data.folders.length + 1 }));
    for (const id of ids) library.moveProjectToFolder(id, folder.id);
    toast(t('explorer.folderCreated', { name: folder.name }));
    setRenamingFolderId(folder.id);
  };
  const moveTo = (ids: readonly string[], target: string | undefined) => {
    for (const id of ids) library.moveProjectToFolder(id, target);
    toast(target === undefined ? t('explorer.removedFromFolder', { count: ids.length }) : t('explorer.movedToFolder'));
  };
  const confirmDelete = () => {
    if (!deleting) return;
    library.deleteProjects(deleting);
    toast(t('explorer.deleted', { count: deleting.length }));
    setDeleting(null);
    clearSelection();
  };
  const showFolder = (id: string | null) => {
    prefs.set({ folderId: id });
    clearSelection();
  };

  const projectMenu = (ids: readonly string[]): MenuEntry[] => {
    const projects = chosen(ids);
    const single = projects.length === 1 ? projects[0] : undefined;
    const entries: MenuEntry[] = [];
    if (single) {
      const card = document.querySelector(`[data-project-id="${single.id}"] .project-card-area`);
      entries.push(
        { kind: 'item', label: t('desktop.explorer.open'), hint: '↵', onSelect: () => openProject(single, card) },
        { kind: 'item', label: t('explorer.export'), onSelect: () => openProject(single, null, true) },
        { kind: 'separator' },
        { kind: 'item', label: t('context.rename'), hint: 'F2', onSelect: () => setRenamingId(single.id) },
      );
    }
    entries.push({ kind: 'item', label: t('context.duplicate'), hint: 'Ctrl+D', onSelect: () => duplicate(ids) });
    entries.push({ kind: 'label', label: t('desktop.explorer.moveTo') });
    for (const folder of moveTargets(data.folders, projects)) {
      entries.push({ kind: 'item', label: folder.name, onSelect: () => moveTo(ids, folder.id) });
    }
    entries.push({ kind: 'item', label: `+ ${t('desktop.explorer.newFolder')}`, onSelect: () => moveToNewFolder(ids) });
    const inFolders = projects.filter((project) => project.folderId !== undefined).map((project) => project.id);
    if (inFolders.length > 0) {
      entries.push({ kind: 'item', label: t('context.removeFromFolder'), onSelect: () => moveTo(inFolders, undefined) });
    }
    entries.push(
      { kind: 'separator' },
      {
        kind: 'item',
        label: t('explorer.delete', { count: projects.length }),
        hint: t('desktop.explorer.deleteKey'),
        danger: true,
        onSelect: () => setDeleting(projects.map((project) => project.id)),
      },
    );
    return entries;
  };
  const folderMenu = (id: string): MenuEntry[] => [
    { kind: 'item', label: t('desktop.explorer.open'), onSelect: () => showFolder(id) },
    { kind: 'item', label: t('context.rename'), onSelect: () => setRenamingFolderId(id) },
    { kind: 'separator' },
    {
      kind: 'item',
      label: t('desktop.explorer.dissolveFolder'),
      danger: true,
      onSelect: () => {
        library.dissolveFolder(id);
        if (prefs.folderId === id) prefs.set({ folderId: null });
        toast(t('explorer.folderDissolved'));
      },
    },
  ];

  /** The drawings a menu on this card is for: the selection when the card is in it. */
  const menuFor = (id: string): string[] => {
    if (selection.ids.has(id) && selectedIds.length > 0) return selectedIds;
    clearSelection();
    return [id];
  };

  const onCardClick = (project: ProjectEntry, event: MouseEvent, card: HTMLElement) => {
    const result = clickCard(
      { ids: new Set(selectedIds), anchor: selection.anchor },
      project.id,
      order,
      { shift: event.shiftKey, toggle: event.ctrlKey || event.metaKey },
    );
    if ('open' in result) openProject(project, card.querySelector('.project-card-area'));
    else setSelection(result.selection);
  };

  const currentCardActions: ProjectCardActions = {
    click: onCardClick,
    contextMenu: (project, event) =>
      setMenu({ kind: 'project', anchor: { x: event.clientX, y: event.clientY }, ids: menuFor(project.id) }),
    export: (project) => openProject(project, null, true),
    more: (project, anchor) => setMenu({ kind: 'project', anchor: { x: anchor.left, y: anchor.bottom }, ids: menuFor(project.id) }),
    rename: (project, title) => {
      if (title !== undefined) library.renameProject(project.id, title);
      setRenamingId(null);
    },
  };
  // The cards keep one actions object, which always calls this render's handlers.
  const cardActionsRef = useRef(currentCardActions);
  cardActionsRef.current = currentCardActions;
  const cardActions = useMemo<ProjectCardActions>(
    () => ({
      click: (...args) => cardActionsRef.current.click(...args),
      contextMenu: (...args) => cardActionsRef.current.contextMenu(...args),
      export: (...args) => cardActionsRef.current.export(...args),
      more: (...args) => cardActionsRef.current.more(...args),
      rename: (...args) => cardActionsRef.current.rename(...args),
    }),
    [],
  );

  const overlayOpen = menu !== null || deleting !== null || newCanvasOpen;
  const shortcut = (event: KeyboardEvent) => {
      if (overlayOpen || isTyping(event.target) || renamingId !== null || renamingFolderId !== null) return;
      const action = explorerShortcut(event);
      if (!action) return;
      const target = event.target instanceof HTMLElement ? event.target : null;
      // Enter on a focused button is that button's own click.
      if (action === 'open' && target?.closest('button, [role="menuitem"]')) return;
      const only = selectedIds.length === 1 ? byId.get(selectedIds[0] ?? '') : undefined;
      switch (action) {
        case 'newCanvas':
          setNewCanvasOpen(true);
          break;
        case 'search':
          searchRef.current?.querySelector('input')?.focus();
          break;
        case 'selectAll':
          setSelection({ ids: new Set(order), anchor: order[0] ?? null });
          break;
        case 'duplicate':
          if (selectedIds.length === 0) return;
          duplicate(selectedIds);
          break;
        case 'delete':
          if (selectedIds.length === 0) return;
          setDeleting(selectedIds);
          break;
        case 'rename':
          if (!only) return;
          setRenamingId(only.id);
          break;
        case 'open':
          if (!only) return;
          openProject(only, document.querySelector(`[data-project-id="${only.id}"] .project-card-area`));
          break;
        case 'clear':
          if (selectedIds.length === 0) return;
          clearSelection();
          break;
      }
      event.preventDefault();
  };
  // One listener for the screen's life, always calling the handler of the latest render.
  const shortcutRef = useRef(shortcut);
  shortcutRef.current = shortcut;
  useEffect(() => {
    const listener = (event: KeyboardEvent) => shortcutRef.current(event);
    window.addEventListener('keydown', listener);
    return () => window.removeEventListener('keydown', listener);
  }, []);

  const continueProject =
    data.projects.length > 0 && folderId === null && prefs.search === '' && selectedIds.length === 0
      ? [...data.projects].sort((a, b) => b.updatedAt - a.updatedAt)[0]
      : undefined;
  const lastFrames = useMemo(() => {
    const last = continueProject ? library.getLastDrawingFrames() : undefined;
    const frames = last?.projectId === continueProject?.id ? last?.frames.filter((frame) => frame !== '') : undefined;
    return frames && frames.length >= 2 ? frames : undefined;
  }, [continueProject?.id, pictures]);

  const emptyText =
    prefs.search !== '' ? t('desktop.explorer.noResults') : folderId !== null ? t('explorer.emptyFolder') : t('explorer.emptySubtitle');

  return (
    <div className="explorer">
      <ExplorerSidebar
        total={data.projects.length}
        folders={data.folders}
        counts={data.counts}
        openFolderId={folderId}
        renamingFolderId={renamingFolderId}
        logo={logo}
        settings={settings}
        onCreate={() => setNewCanvasOpen(true)}
        onOpenFolder={showFolder}
        onFolderMenu={(id, event) => setMenu({ kind: 'folder', anchor: { x: event.clientX, y: event.clientY }, id })}
        onFolderRenamed={(id, name) => {
          if (name !== undefined) library.renameFolder(id, name);
          setRenamingFolderId(null);
        }}
      />
      <main className="explorer-main">
        <ExplorerHeader
          title={openFolder?.name ?? t('desktop.explorer.allDrawings')}
          count={visible.length}
          selected={selectedIds.length}
          search={prefs.search}
          sort={prefs.sort}
          thumbSize={prefs.thumbSize}
          searchRef={searchRef}
          onSearch={(search) => prefs.set({ search })}
          onSort={(sort) => prefs.set({ sort })}
          onThumbSize={(thumbSize) => prefs.set({ thumbSize })}
          onClearSelection={clearSelection}
          onDeleteSelection={() => setDeleting(selectedIds)}
        />
        <div className="explorer-content" ref={contentRef}>
          {continueProject && (
            <ContinueCard
              project={continueProject}
              thumbnail={library.getProjectThumbnail(continueProject.id)}
              frames={lastFrames}
              animate={focused && !reducedMotion}
              onContinue={(picture) => openProject(continueProject, picture)}
              onExport={() => openProject(continueProject, null, true)}
            />
          )}
          {visible.length === 0 ? (
            <div className="explorer-empty">
              <p className="explorer-empty-text">{emptyText}</p>
              {prefs.search === '' && folderId === null && (
                <button type="button" className="text-button text-button-primary" onClick={() => setNewCanvasOpen(true)}>
                  <Plus size={16} aria-hidden />
                  {t('explorer.createCanvas')}
                </button>
              )}
            </div>
          ) : (
            <div
              className="explorer-grid"
              role="list"
              aria-label={t('library.projects')}
              style={{ gridTemplateColumns: `repeat(${grid.columns}, ${grid.cardWidth}px)` }}
            >
              {grid.cardWidth > 0 &&
                visible.slice(0, cardsDrawn).map((project) => (
                  <ProjectCard
                    key={project.id}
                    project={project}
                    width={grid.cardWidth}
                    thumbnail={library.getProjectThumbnail(project.id)}
                    selected={selection.ids.has(project.id)}
                    renaming={renamingId === project.id}
                    actions={cardActions}
                  />
                ))}
            </div>
          )}
        </div>
      </main>
      {menu && (
        <AnchoredMenu
          anchor={menu.anchor}
          label={menu.kind === 'project' ? t('library.projects') : t('explorer.folders')}
          entries={menu.kind === 'project' ? projectMenu(menu.ids) : folderMenu(menu.id)}
          onClose={() => setMenu(null)}
        />
      )}
      {deleting && <DeleteDialog count={deleting.length} onCancel={() => setDeleting(null)} onConfirm={confirmDelete} />}
      {newCanvasOpen && <NewCanvasDialog onClose={() => setNewCanvasOpen(false)} onCreate={createCanvas} />}
      <ExplorerToasts toasts={toasts} onDismiss={dismiss} />
    </div>
  );
}
