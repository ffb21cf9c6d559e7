/**
 * Sends the page's uncaught errors and unhandled promise rejections to the host's log. A page that
 * fails in a loop must not flood the log, so only the first few per page load are sent.
 */

export const MAX_FORWARDED_ERRORS_PER_PAGE = 50;

function renderError(error: Error): string {
  return error.stack ? `${error.message}\n${error.stack}` : error.message;
}

export function renderErrorEvent(event: ErrorEvent): string {
  if (event.error instanceof Error) {
    return `[error] ${renderError(event.error)}`;
  }
  return `[error] ${event.message} @ ${event.filename}:${event.lineno}`;
}

export function renderRejection(event: PromiseRejectionEvent): string {
  const reason: unknown = event.reason;
  return `[unhandledrejection] ${reason instanceof Error ? renderError(reason) : String(reason)}`;
}

/** Installs the forwarding on `target` (the window); returns a function that uninstalls it. */
export function installErrorForwarding(
  target: EventTarget,
  logError: (message: string) => Promise<void>,
): () => void {
  let sent = 0;
  function forward(message: string): void {
    if (sent >= MAX_FORWARDED_ERRORS_PER_PAGE) {
      return;
    }
    sent++;
    // A failing report must not raise a rejection of its own, which would be forwarded again.
    logError(message).catch(() => undefined);
  }
  const onError = (event: Event): void => forward(renderErrorEvent(event as ErrorEvent));
  const onRejection = (event: Event): void => forward(renderRejection(event as PromiseRejectionEvent));
  target.addEventListener('error', onError);
  target.addEventListener('unhandledrejection', onRejection);
  return () => {
    target.removeEventListener('error', onError);
    target.removeEventListener('unhandledrejection', onRejection);
  };
}
