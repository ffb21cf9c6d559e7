import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';

// The engine worker and its chunks go to "/engine/", beside the engine module that the wasm
// build copies into public/engine.
export default defineConfig({
  plugins: [react()],
  build: { target: 'es2022' },
  worker: {
    format: 'es',
    rolldownOptions: {
      output: {
        entryFileNames: 'engine/engine-worker-[hash].js',
        chunkFileNames: 'engine/[name]-[hash].js',
      },
    },
  },
  server: { host: '127.0.0.1', fs: { allow: ['..'] } },
  preview: { host: '127.0.0.1' },
});
