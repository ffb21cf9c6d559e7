/** The device memory class: what the web view reports, in bytes, or null when it reports nothing. */

const BYTES_PER_GIB = 2 ** 30;

export function deviceMemoryBytesFrom(reportedGib: unknown): number | null {
  if (typeof reportedGib !== 'number' || !Number.isFinite(reportedGib) || reportedGib <= 0) return null;
  return Math.round(reportedGib * BYTES_PER_GIB);
}

export const DEVICE_MEMORY_BYTES: number | null = deviceMemoryBytesFrom(
  (globalThis.navigator as (Navigator & { deviceMemory?: unknown }) | undefined)?.deviceMemory,
);

/** True only when the memory is known and below `gib`. */
export function deviceMemoryBelow(gib: number, bytes: number | null = DEVICE_MEMORY_BYTES): boolean {
  return bytes !== null && bytes < gib * BYTES_PER_GIB;
}

/** The memory in GiB to one decimal; 0 when unknown. */
export function deviceMemoryGib(bytes: number | null = DEVICE_MEMORY_BYTES): number {
  return bytes === null ? 0 : Math.round((bytes / BYTES_PER_GIB) * 10) / 10;
}
