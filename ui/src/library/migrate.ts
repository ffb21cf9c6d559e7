// Project documents of the first layout kept their strokes at the top level; the current layout
// (version 2) keeps them in layers. Reading an old file converts it so everything after sees one
// layout.
import { PROJECT_VERSION } from './projectMeta';

export type ProjectDocument = Record<string, unknown>;

const LEGACY_LAYER_NAME = 'Calque 1';

export function migrateScrivFile(document: ProjectDocument, newId: () => string): ProjectDocument {
  if (document.version === PROJECT_VERSION) return document;
  return {
    version: PROJECT_VERSION,
    id: document.id,
    title: document.title,
    createdAt: document.createdAt,
    updatedAt: document.updatedAt,
    canvas: document.canvas,
    layers: [
      {
        id: newId(),
        name: LEGACY_LAYER_NAME,
        visible: true,
        opacity: 1,
        strokes: Array.isArray(document.strokes) ? document.strokes : [],
      },
    ],
    animation: document.animation,
    camera: document.camera,
  };
}
