// The canvas screen's export tool: the choices (kept while the screen lives), the export screen
// that edits them, the export it starts and the status pill that follows it.
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { storage } from '../common/kv';
import type { AnimatedExports } from '../engine/animatedExport';
import { getHost } from '../host/host';
import { EXPORT_STATUS_SLOT_ID } from '../shell/RootLayout';
import { ExportScreen } from './ExportScreen';
import { runExport } from './flow';
import { INITIAL_CHOICES, type ExportChoices } from './options';
import type { Size } from './preview';
import type { ExportRequests } from './requests';
import { exportStatus } from './status';
import { StatusPill } from './StatusPill';

export const REMOVE_WATERMARK_KEY = 'export-remove-watermark';

export interface ExportToolProps {
  open: boolean;
  onOpenChange(open: boolean): void;
  canvas: Size;
  frameByFrame: boolean;
  backgroundEnabled: boolean;
  canEncodeMp4: boolean;
  requests: ExportRequests;
  animated: AnimatedExports;
}

export function ExportTool(props: ExportToolProps) {
  const [choices, setChoices] = useState<ExportChoices>(INITIAL_CHOICES);
  const [removeWatermark, setRemoveWatermark] = useState(() => storage().getBoolean(REMOVE_WATERMARK_KEY) ?? true);

  // The pill goes into the page's status slot above every screen, once the slot is there.
  const [statusSlot, setStatusSlot] = useState<HTMLElement | null>(null);
  useEffect(() => setStatusSlot(document.getElementById(EXPORT_STATUS_SLOT_ID)), []);
  // Leaving the drawing ends its running export: nothing would show its progress any more.
  useEffect(() => () => exportStatus.cancel(), []);

  // One export at a time: a second one would be refused and its failure would hide the first's
  // progress.
  const [running, setRunning] = useState(false);

  const startExport = () => {
    props.onOpenChange(false);
    setRunning(true);
    void runExport(
      {
        requests: props.requests,
        animated: props.animated,
        status: exportStatus,
        host: getHost(),
        now: () => new Date(),
        log: (text) => console.info(text),
      },
      {
        choices,
        frameByFrame: props.frameByFrame,
        removeWatermark,
        canvas: props.canvas,
        backgroundEnabled: props.backgroundEnabled,
      },
    ).finally(() => setRunning(false));
  };

  return (
    <>
      <ExportScreen
        open={props.open}
        onClose={() => props.onOpenChange(false)}
        canvas={props.canvas}
        frameByFrame={props.frameByFrame}
        backgroundEnabled={props.backgroundEnabled}
        canEncodeMp4={props.canEncodeMp4}
        choices={choices}
        onChoicesChange={setChoices}
        removeWatermark={removeWatermark}
        onRemoveWatermarkChange={(remove) => {
          setRemoveWatermark(remove);
          storage().set(REMOVE_WATERMARK_KEY, remove);
        }}
        renderPreview={(request) => props.requests.renderPreview(request)}
        exportDisabled={running}
        onExport={startExport}
      />
      {statusSlot ? (
        createPortal(<StatusPill status={exportStatus} />, statusSlot)
      ) : (
        <div className="export-pill-anchor">
          <StatusPill status={exportStatus} />
        </div>
      )}
    </>
  );
}
