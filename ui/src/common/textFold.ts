/** Text as searches compare it: accents removed (É → e), lower case. */
export function foldForSearch(text: string): string {
  return text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
}

/** Whether every white-space separated word of the query occurs in the text, both folded. */
export function matchesAllWords(text: string, query: string): boolean {
  const folded = foldForSearch(text);
  return foldForSearch(query)
    .split(/\s+/)
    .every((word) => word === '' || folded.includes(word));
}
