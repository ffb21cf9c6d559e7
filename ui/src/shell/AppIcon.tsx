// The product's mark: a looping stroke on a rounded tile, drawn here so it scales to any size.
import { useId } from 'react';

export function AppIcon({ size, radius }: { size: number; radius: number }) {
  // Several marks may share a page; each needs its own gradient id.
  const tile = useId();
  return (
    <svg width={size} height={size} viewBox="0 0 72 72" aria-hidden className="app-icon">
      <defs>
        <linearGradient id={tile} x1="0" y1="0" x2="1" y2="1">
          <stop offset="0" stopColor="#36353A" />
          <stop offset="1" stopColor="#212023" />
        </linearGradient>
      </defs>
      <rect width="72" height="72" rx={(radius * 72) / size} fill={`url(#${tile})`} />
      <path
        d="M17 47c6-1 9-8 12-15s7-13 12-12 3 9-2 14-10 7-8 10 10-1 15-8 6-8 9-6"
        fill="none"
        stroke="#6DC7FF"
        strokeWidth="5"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
      <circle cx="55" cy="30" r="3.5" fill="#E9EBEE" />
    </svg>
  );
}
