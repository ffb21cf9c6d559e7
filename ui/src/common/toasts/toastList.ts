// The rule every notice list follows, kept apart from the look so non-React code can use it.

export interface ToastItem {
  /** Tells two showings apart, so the same text shown again restarts. */
  serial: number;
  text: string;
  /** A notice with an id replaces the shown notice with the same id. */
  id?: string;
}

/** The list after `next` is shown: it goes last, and takes the place of a notice with its id. */
export function withToast(shown: readonly ToastItem[], next: ToastItem): ToastItem[] {
  const others = next.id === undefined ? shown : shown.filter((toast) => toast.id !== next.id);
  return [...others, next];
}
