// The import tool's popover: choose an image file; it is handed to the screen for placement.
import * as Popover from '@radix-ui/react-popover';
import { ImageUp } from 'lucide-react';
import { useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { CanvasSession } from '../session';
import { useScreen } from './useScreen';
import './ImportImagePopover.css';

const ACCEPTED = 'image/png,image/jpeg,image/webp,image/gif';

export interface ImageFileFacts {
  base64: string;
  width: number;
  height: number;
}

/** Base64 in slices: one call with every byte as an argument overflows the stack on big files. */
export function bytesToBase64(bytes: Uint8Array): string {
  const SLICE = 0x8000;
  let binary = '';
  for (let start = 0; start < bytes.length; start += SLICE) {
    binary += String.fromCharCode(...bytes.subarray(start, start + SLICE));
  }
  return btoa(binary);
}

async function readImageFile(file: File): Promise<ImageFileFacts> {
  const bitmap = await createImageBitmap(file);
  const size = { width: bitmap.width, height: bitmap.height };
  bitmap.close();
  const bytes = new Uint8Array(await file.arrayBuffer());
  return { base64: bytesToBase64(bytes), ...size };
}

export function ImportImagePopover({ session, children }: { session: CanvasSession; children: ReactNode }) {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement | null>(null);
  const [failed, setFailed] = useState(false);
  const open = useScreen(session, (s) => s.openPanel === 'importImage');
  return (
    <Popover.Root
      open={open}
      onOpenChange={(next) => {
        setFailed(false);
        session.setOpenPanel(next ? 'importImage' : null);
      }}
    >
      <Popover.Anchor asChild>
        <span className="import-popover__anchor">{children}</span>
      </Popover.Anchor>
      <Popover.Portal>
        <Popover.Content className="import-popover" side="right" align="start" sideOffset={10}>
          <p className="import-popover__title">{t('desktop.importImage.title')}</p>
          <button type="button" className="import-popover__choose" onClick={() => input.current?.click()}>
            <ImageUp size={18} aria-hidden="true" />
            {t('desktop.importImage.choose')}
          </button>
          <p className={failed ? 'import-popover__error' : 'import-popover__hint'} role={failed ? 'alert' : undefined}>
            {failed ? t('desktop.importImage.unreadable') : t('desktop.importImage.hint')}
          </p>
          <input
            ref={input}
            className="import-popover__input"
            type="file"
            accept={ACCEPTED}
            tabIndex={-1}
            aria-hidden="true"
            onChange={(event) => {
              const file = event.target.files?.[0];
              event.target.value = '';
              if (!file) return;
              readImageFile(file).then(
                (image) => session.importImage(image.base64, image.width, image.height, file.name),
                () => setFailed(true),
              );
            }}
          />
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
