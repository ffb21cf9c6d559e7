// The export screen's live preview: engine frames of the drawing as it will be exported, played
// on the export's own clock, with the "made with" mark drawn over them when it will be in the file.
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { useTranslation } from 'react-i18next';
import { watermarkRect, WATERMARK_OPACITY, WATERMARK_TINT, type ExportChoices } from './options';
import { nextPreviewTime, previewBox, previewRequest, PREVIEW_INTERVAL_MS, type Size } from './preview';
import type { PreviewRequest } from './requests';

export interface ExportPreviewProps {
  canvas: Size;
  choices: ExportChoices;
  frameByFrame: boolean;
  backgroundEnabled: boolean;
  transparent: boolean;
  showWatermark: boolean;
  renderPreview(request: PreviewRequest): Promise<string>;
}

const UNAVAILABLE = /not available/;

/** The free area's size, followed as the window changes. */
function useAreaSize(area: React.RefObject<HTMLElement | null>): Size {
  const [size, setSize] = useState<Size>({ width: 0, height: 0 });
  useEffect(() => {
    const element = area.current;
    if (!element) return undefined;
    const measure = () => {
      const { width, height } = element.getBoundingClientRect();
      setSize((old) => (old.width === width && old.height === height ? old : { width, height }));
    };
    measure();
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    observer?.observe(element);
    return () => observer?.disconnect();
  }, [area]);
  return size;
}

export function ExportPreview(props: ExportPreviewProps) {
  const { t } = useTranslation();
  const areaRef = useRef<HTMLDivElement | null>(null);
  const area = useAreaSize(areaRef);
  const box = previewBox(area, props.canvas);
  const [frame, setFrame] = useState<string | null>(null);
  // The clock reads the latest choices without restarting on every change.
  const latest = useRef({ props, box });
  latest.current = { props, box };

  useEffect(() => {
    let time = 0;
    let pending = false;
    let stopped = false;
    const timer = setInterval(() => {
      const { props: current, box: currentBox } = latest.current;
      time = nextPreviewTime(time, current.choices.duration);
      if (pending || currentBox.width === 0) return;
      pending = true;
      const request = previewRequest(current.choices, current.frameByFrame, current.backgroundEnabled, time, currentBox);
      current.renderPreview(request).then(
        (base64) => {
          pending = false;
          if (!stopped) setFrame(base64);
        },
        (error: unknown) => {
          pending = false;
          // An engine without previews is not asked again; any other failure tries the next tick.
          if (error instanceof Error && UNAVAILABLE.test(error.message)) clearInterval(timer);
        },
      );
    }, PREVIEW_INTERVAL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, []);

  const mark = watermarkRect(box.width, box.height);
  const markStyle: CSSProperties = {
    left: mark.x,
    top: mark.y,
    width: mark.width,
    height: mark.height,
    backgroundColor: WATERMARK_TINT,
    opacity: WATERMARK_OPACITY,
  };
  return (
    <div ref={areaRef} className="export-preview">
      <div
        className={`export-preview__box${props.transparent ? ' export-preview__box--transparent' : ''}`}
        style={{ width: box.width, height: box.height }}
        role="img"
        aria-label={t('exportScreen.preview')}
      >
        {frame ? (
          <img className="export-preview__frame" src={`data:image/png;base64,${frame}`} alt="" draggable={false} />
        ) : (
          <span className="export-preview__spinner" aria-hidden="true" />
        )}
        {props.showWatermark && box.width > 0 ? (
          <span className="export-preview__watermark" data-testid="export-watermark" style={markStyle} />
        ) : null}
      </div>
    </div>
  );
}
