// The shell's test page while the interface has no production build: it builds the host like the
// interface does, registers the self-test and reports ready once its fonts are settled.
import { getHost, notifyShellReady, setSelfTestLoader } from '../../ui/src/host/host';

setSelfTestLoader(async () => (await import('../../ui/src/shell/selfTest')).run);

const host = getHost();
const kind = document.getElementById('host-kind');
if (kind) kind.textContent = host.kind;
void document.fonts.ready.then(notifyShellReady, notifyShellReady);
