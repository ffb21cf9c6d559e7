// What the canvas session and its parts are given: the engine, the library and the host's services.
import type { StoreApi } from 'zustand/vanilla';
import type { EngineEvent, StrokeConfig } from '../engine/engineClient';
import type { ProjectLibrary } from '../library/projects';
import type { ScreenState } from './screenState';

export type Command = { type: string; [field: string]: unknown };

/** The engine as the screen uses it. */
export interface ScreenEngine {
  send(command: Command): void;
  setStrokeConfig(config: StrokeConfig): void;
  /** The save that runs at once; resolves with the save result code. */
  saveProjectFile(path: string, metaJson: string, projectId: string, allowEmpty: boolean): Promise<number>;
  /** The project id the engine was last given, by any screen. */
  assignedProjectId(): string | null;
  assignProject(id: string): void;
  /** Watches every batch of engine events, also once no view listens; returns the stop. */
  observeEvents(observer: (events: readonly EngineEvent[]) => void): () => void;
}

/** The canvas transition's view of loading. */
export interface TransitionSignals {
  loadingStarted(): void;
  canvasReady(): void;
  release(): void;
}

export interface SessionEnvironment {
  engine: ScreenEngine;
  library: ProjectLibrary;
  memoryBytes: number | null;
  engineBuild: string;
  log(text: string): void;
  translate(key: string, values?: Record<string, unknown>): string;
  viewSize(): { width: number; height: number };
  transition: TransitionSignals;
  storeSetting(key: 'canvas-pencil-only' | 'canvas-rotate', value: boolean): void;
  now(): number;
  randomId(): string;
}

/** What the session's parts share: the screen's state, the environment and the line to the engine. */
export interface SessionContext {
  readonly store: StoreApi<ScreenState>;
  readonly environment: SessionEnvironment;
  send(command: Command): void;
  /** Background requests this engine answered as unavailable: not asked again. */
  readonly unavailable: ReadonlySet<string>;
}
