// Builds the shell's test page into build/web-fixture (used while ui/dist does not exist).
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));

export default {
  root: here,
  base: '/',
  logLevel: 'warn',
  build: {
    outDir: fileURLToPath(new URL('../../build/web-fixture', import.meta.url)),
    emptyOutDir: true,
    target: 'es2022',
  },
};
