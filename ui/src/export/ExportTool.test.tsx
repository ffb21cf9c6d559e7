// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import type { AnimatedExports } from '../engine/animatedExport';
import type { ImageExportedEvent } from '../engine/stillExport';
import { createBrowserHost } from '../host/browserHost';
import { setHost } from '../host/host';
import '../i18n/i18n';
import { ExportTool } from './ExportTool';
import type { ExportRequests } from './requests';

afterEach(cleanup);

function Harness({ requests }: { requests: ExportRequests }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        reopen
      </button>
      <ExportTool
        open={open}
        onOpenChange={setOpen}
        canvas={{ width: 400, height: 300 }}
        frameByFrame={false}
        backgroundEnabled
        canEncodeMp4={false}
        requests={requests}
        animated={{} as AnimatedExports}
      />
    </>
  );
}

describe('export tool', () => {
  it('closes the screen on export and starts no second export until the first has ended', async () => {
    const host = createBrowserHost({ download: false, totalMemoryBytes: null });
    setHost(host);
    let answer: (image: ImageExportedEvent) => void = () => undefined;
    let asked = 0;
    const requests = {
      exportImage: () => {
        asked += 1;
        return new Promise<ImageExportedEvent>((resolve) => (answer = resolve));
      },
      renderPreview: () => new Promise<string>(() => undefined),
    } as unknown as ExportRequests;
    render(<Harness requests={requests} />);

    fireEvent.click(screen.getByRole('radio', { name: 'PNG' }));
    fireEvent.click(screen.getByRole('button', { name: 'Export anywhere!' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('Exporting...');

    fireEvent.click(screen.getByRole('button', { name: 'reopen' }));
    const exportButton = screen.getByRole('button', { name: 'Export anywhere!' }) as HTMLButtonElement;
    expect(exportButton.disabled).toBe(true);
    expect(asked).toBe(1);

    await act(async () => {
      answer({ base64: 'AQID', format: 'png' });
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(host.savedFiles.map((file) => file.path)).toEqual(['/scrivel/Caches/canvas_export.png']);
    expect(exportButton.disabled).toBe(false);
  });
});
