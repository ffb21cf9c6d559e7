// The "/canva" route: the screen for the project or new canvas the address names. A different
// project always gets a fresh screen.
import { useLocation, useNavigate, useSearchParams } from 'react-router';
import { CanvasScreen } from './CanvasScreen';
import { canvasScreenKey, parseCanvasRoute } from './route';
import type { OriginRect } from './screen/TransitionOverlay';

function originOf(state: unknown): OriginRect | null {
  if (typeof state !== 'object' || state === null) return null;
  const origin = (state as { origin?: unknown }).origin;
  if (typeof origin !== 'object' || origin === null) return null;
  const { left, top, width, height } = origin as Record<string, unknown>;
  return [left, top, width, height].every((value) => typeof value === 'number' && Number.isFinite(value))
    ? (origin as OriginRect)
    : null;
}

/** Whether the router has an earlier entry of this page to go back to. */
function hasPreviousEntry(): boolean {
  const state: unknown = window.history.state;
  return typeof state === 'object' && state !== null && ((state as { idx?: unknown }).idx as number) > 0;
}

export function CanvasRoutePage() {
  const [search] = useSearchParams();
  const location = useLocation();
  const navigate = useNavigate();
  const route = parseCanvasRoute(search);
  return (
    <CanvasScreen
      key={canvasScreenKey(route)}
      route={route}
      origin={originOf(location.state)}
      onBack={() => {
        if (hasPreviousEntry()) void navigate(-1);
        else void navigate('/', { replace: true });
      }}
    />
  );
}
