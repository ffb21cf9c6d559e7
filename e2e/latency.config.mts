import { defineConfig } from 'vitest/config';

// The input latency bench: run by `make bench`, never by `make test`.
export default defineConfig({
  test: {
    name: 'latency',
    include: ['e2e/**/*.latency.ts'],
    testTimeout: 120_000,
    hookTimeout: 60_000,
  },
});
