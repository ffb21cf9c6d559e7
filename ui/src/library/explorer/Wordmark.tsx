// The product's name as drawn on the splash: the word with a hand-drawn stroke under it.
export function Wordmark() {
  return (
    <svg className="wordmark" viewBox="0 0 190 52" width={112} height={31} role="img" aria-label="Scrivel">
      <text x="2" y="40" fontSize="44" fontWeight="700" letterSpacing="-1" fill="currentColor">
        Scrivel
      </text>
      <path d="M4 48 C 50 44, 120 50, 186 45" fill="none" stroke="#6dc7ff" strokeWidth="3" strokeLinecap="round" />
    </svg>
  );
}
