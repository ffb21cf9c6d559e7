// The interface's entry: the routes (whose root layout sends the shell's ready signal), and the
// desktop self-test.
import { createRoot } from 'react-dom/client';
import './common/theme.css';
import { getHost, injectedHost, setSelfTestLoader } from './host/host';
import './i18n/i18n';
import { AppRoutes } from './shell/AppRoutes';
import { ShellReadySignal } from './shell/shellReady';

// The desktop shell's "--self-test" runs these checks once the host is built.
setSelfTestLoader(async () => (await import('./shell/selfTest')).run);
getHost();
// The self-test opens its own engine view; the page's view would compete for the one engine.
const selfTest = injectedHost()?.selfTest === true;
const root = document.getElementById('root');
if (root) {
  // No StrictMode: its doubled effects would hand the canvas surface to the worker twice.
  createRoot(root).render(
    selfTest ? (
      <>
        <p id="engine-status">self-test running</p>
        <ShellReadySignal />
      </>
    ) : (
      <AppRoutes />
    ),
  );
}
