// The canvas screen's export tool: the choices (kept while the screen lives), the export screen
// that edits them, the export it starts and the status pill that follows it.
import { useEffect, useState } from 'react';
import { storage } from '../common/kv';
import type { AnimatedExports } from '../engine/animatedExport';
import { getHost } from '../host/host';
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

  // Leaving the drawing ends its running export: nothing would show its progress any more.
  useEffect(() => () => exportStatus.cancel(), []);

  const startExport = () => {
    props.onOpenChange(false);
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
    );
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
        onExport={startExport}
      />
      <StatusPill status={exportStatus} />
    </>
  );
}
