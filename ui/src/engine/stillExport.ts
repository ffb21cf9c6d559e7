import { joinPath } from '../host/paths';
import type { AsyncFileApi } from '../host/types';

/**
 * Still images: the engine answers `ExportImage` with the encoded picture as base64 text, and the
 * interface writes it into the cache folder, from where the save dialog copies it.
 */

export const STILL_EXPORT_NAME = 'canvas_export';

export interface ImageExportedEvent {
  base64: string;
  format: string;
}

/** Where a still image of the engine's format ("png" or "jpeg") is written. */
export function stillExportPath(cacheDir: string, format: string): string {
  return joinPath(cacheDir, `${STILL_EXPORT_NAME}.${format === 'jpeg' ? 'jpg' : 'png'}`);
}

/** The bytes of standard base64 text; throws on text outside the alphabet. */
export function base64Bytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Writes the exported picture into the cache folder (replacing an earlier one); its path. */
export async function writeStillExport(files: AsyncFileApi, cacheDir: string, event: ImageExportedEvent): Promise<string> {
  if (event.base64.length === 0) throw new Error('empty image data');
  const bytes = base64Bytes(event.base64);
  const path = stillExportPath(cacheDir, event.format);
  try {
    await files.writeBytes(path, bytes);
  } catch (error) {
    throw new Error(`Failed to write export file: ${error instanceof Error ? error.message : String(error)}`);
  }
  return path;
}
