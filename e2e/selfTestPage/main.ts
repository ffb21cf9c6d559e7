// The desktop self-test in a plain browser page, on the in-memory host: the same engine client,
// worker, engine module and checks as the desktop app. The report goes to the console.
import { getHost } from '../../ui/src/host/host';
import { run } from '../../ui/src/shell/selfTest';

void run(getHost());
