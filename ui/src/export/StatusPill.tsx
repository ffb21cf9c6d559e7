// The export status pill: what a running export is doing, with its cancel button, and a short
// "ready" or "failed" notice after it ends.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { DONE_HIDE_MS, ERROR_HIDE_MS, type ExportStatus, type ExportStatusState } from './status';
import './StatusPill.css';

export function StatusPill({ status }: { status: ExportStatus }) {
  const { t } = useTranslation();
  const [state, setState] = useState<ExportStatusState>(status.state);

  useEffect(() => {
    setState(status.state);
    return status.listen(setState);
  }, [status]);

  useEffect(() => {
    if (state.phase !== 'done' && state.phase !== 'error') return undefined;
    const timer = setTimeout(() => status.dismiss(), state.phase === 'done' ? DONE_HIDE_MS : ERROR_HIDE_MS);
    return () => clearTimeout(timer);
  }, [state, status]);

  if (state.phase === 'idle') return null;
  const percent = Math.round(state.progress * 100);
  const text =
    state.phase === 'loading'
      ? state.determinate
        ? `${t('share.exporting')} ${percent}%`
        : t('share.exporting')
      : state.phase === 'done'
        ? t('share.exportReady')
        : t('share.exportFailed');
  return (
    <div className={`export-pill export-pill--${state.phase}`} role="status" title={state.message || undefined}>
      {state.phase === 'loading' ? <span className="export-pill__spinner" aria-hidden="true" /> : null}
      <span className="export-pill__text">{text}</span>
      {state.cancellable ? (
        <button type="button" className="export-pill__cancel" onClick={() => status.cancel()}>
          {t('exportScreen.cancel')}
        </button>
      ) : null}
      {state.phase === 'loading' && state.determinate ? (
        <span className="export-pill__bar" aria-hidden="true">
          <span className="export-pill__fill" style={{ transform: `scaleX(${state.progress})` }} />
        </span>
      ) : null}
    </div>
  );
}
