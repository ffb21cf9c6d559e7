// The drawing's saves: marked dirty on each change, written half a second after the last one, at
// once when the screen is left, and never over a file that was not loaded yet or into another
// project's file.
import { SAVE_WRITTEN, type EngineEvent } from '../engine/engineClient';
import type { BrushOverrides, CanvasSettings } from '../panels/contract';
import { buildProjectFileMeta, projectMetaAfterSave, type BrushSettingsMap } from '../library/projectMeta';
import { layersWithSavedCounts, numberOr } from './eventFields';
import type { ScreenState } from './screenState';
import type { SessionContext } from './sessionTypes';

export const SAVE_DEBOUNCE_MS = 500;

export type SaveReason = 'focus-loss' | 'unmount';

interface SentMeta {
  title: string;
  createdAt: number;
  updatedAt: number;
  settings: CanvasSettings;
}

function toBrushSettingsMap(saved: Readonly<Record<string, BrushOverrides>>): BrushSettingsMap {
  return saved as BrushSettingsMap;
}

export class ProjectSaves {
  private saveTimer: ReturnType<typeof setTimeout> | null = null;
  private loadRequested = false;
  private lastSentMeta: SentMeta | null = null;

  constructor(private readonly context: SessionContext) {}

  private get state(): ScreenState {
    return this.context.store.getState();
  }

  private set(patch: Partial<ScreenState>): void {
    this.context.store.setState(patch);
  }

  /** The existing project's file was asked for (or found missing): saving it is safe from now on. */
  loadWasRequested(): void {
    this.loadRequested = true;
  }

  markDirty(): void {
    this.set({ dirty: true });
    if (this.saveTimer !== null) clearTimeout(this.saveTimer);
    this.saveTimer = setTimeout(() => {
      this.saveTimer = null;
      this.debouncedSave();
    }, SAVE_DEBOUNCE_MS);
  }

  private cancelDebouncedSave(): void {
    if (this.saveTimer !== null) clearTimeout(this.saveTimer);
    this.saveTimer = null;
  }

  /** Why a save must not run now, if it must not. */
  private saveBlocker(): string | null {
    const state = this.state;
    // Saving before the project was asked to load would write an empty drawing over it.
    if (state.existingProject && !this.loadRequested) return 'not loaded';
    // The engine now holds another project: its document must not land in this file.
    if (this.context.environment.engine.assignedProjectId() !== state.projectId) return 'engine reassigned';
    return null;
  }

  private metaNow(): string {
    const state = this.state;
    const updatedAt = this.context.environment.now();
    this.lastSentMeta = { title: state.title, createdAt: state.createdAt, updatedAt, settings: state.settings };
    return buildProjectFileMeta({
      id: state.projectId,
      title: state.title,
      createdAt: state.createdAt,
      updatedAt,
      drawGuide: state.settings.drawGuide,
      symmetry: state.settings.symmetry,
      pressureSensitivity: state.settings.pressureSensitivity,
      recentBrushes: state.recentBrushes,
      brushSettings: toBrushSettingsMap(state.savedBrushSettings),
    });
  }

  private ensureFolder(): boolean {
    try {
      this.context.environment.library.ensureProjectsFolder();
      return true;
    } catch (error) {
      this.context.environment.log(`[ENGINE] project folder unavailable: ${String(error)}`);
      return false;
    }
  }

  private debouncedSave(): void {
    const state = this.state;
    if (!state.dirty) return;
    const blocker = this.saveBlocker();
    if (blocker !== null) {
      this.context.environment.log(`[ENGINE] skipping save — ${blocker}`);
      return;
    }
    if (!this.ensureFolder()) return;
    const meta = this.metaNow();
    this.set({ dirty: false });
    this.context.send({
      type: 'SaveProjectToFile',
      path: this.context.environment.library.projectFilePath(state.projectId),
      meta_json: meta,
      allow_empty: state.hasContent,
      project_id: state.projectId,
    });
  }

  /** The save that runs at once, when the screen is left. */
  async saveNow(reason: SaveReason): Promise<void> {
    this.cancelDebouncedSave();
    const state = this.state;
    const { library, engine, log } = this.context.environment;
    if (state.existingProject && !this.loadRequested) return;
    if (!state.dirty) return;
    if (engine.assignedProjectId() !== state.projectId) {
      log(`[ENGINE] skipping ${reason} save — engine reassigned`);
      return;
    }
    if (!this.ensureFolder()) return;
    const meta = this.metaNow();
    const sent = this.lastSentMeta;
    this.set({ dirty: false });
    // An emptied drawing is saved empty rather than coming back on the next opening.
    const code = await engine.saveProjectFile(library.projectFilePath(state.projectId), meta, state.projectId, state.hasContent);
    if (code === SAVE_WRITTEN && sent) {
      // The engine writes no empty drawing unless allowed to: a written save holds strokes.
      this.set({ hasContent: true });
      const previous = library.findProjectMeta(state.projectId);
      library.upsertProjectIndex(
        projectMetaAfterSave(
          {
            id: state.projectId,
            title: sent.title,
            width: this.state.canvasWidth,
            height: this.state.canvasHeight,
            createdAt: sent.createdAt,
            updatedAt: sent.updatedAt,
          },
          undefined,
          previous,
        ),
      );
    } else if (code < 0) {
      this.set({ dirty: true });
      log(`[ENGINE] ${reason} save failed (code ${code})`);
    }
  }

  /** The engine's answer to a debounced save. */
  savedConfirmed(event: EngineEvent): void {
    const state = this.state;
    const { library, log } = this.context.environment;
    if (event.path !== library.projectFilePath(state.projectId)) return;
    if (typeof event.error === 'string') {
      // Saved again with the next change or when the screen is left; nothing is shown.
      this.set({ dirty: true });
      log('[ENGINE] project save failed');
      return;
    }
    if (event.written !== true) return;
    const strokes = numberOr(event.stroke_count, 0);
    const images = numberOr(event.image_count, 0);
    const width = numberOr(event.canvas_width, 0) || state.canvasWidth;
    const height = numberOr(event.canvas_height, 0) || state.canvasHeight;
    const sent = this.lastSentMeta;
    this.set({
      hasContent: state.hasContent || strokes > 0,
      canvasWidth: width,
      canvasHeight: height,
      layers: layersWithSavedCounts(state.layers, event.layers),
      ...(sent
        ? {
            savedSettings: {
              drawGuide: sent.settings.drawGuide,
              symmetry: sent.settings.symmetry,
              pressureSensitivity: sent.settings.pressureSensitivity,
            },
          }
        : {}),
    });
    if (sent) {
      library.upsertProjectIndex(
        projectMetaAfterSave(
          { id: state.projectId, title: sent.title, width, height, createdAt: sent.createdAt, updatedAt: sent.updatedAt },
          typeof event.first_color === 'string' ? event.first_color : undefined,
          library.findProjectMeta(state.projectId),
        ),
      );
    }
    log(`[SAVE] ${state.projectId} strokes=${strokes} images=${images}`);
  }
}
