import { describe, expect, it } from 'vitest';
import { foldForSearch, matchesAllWords } from './textFold';

describe('search folding', () => {
  it.each([
    ['Éclat Ñu', 'eclat nu'],
    ['Crème BRÛLÉE', 'creme brulee'],
    ['Çà et là', 'ca et la'],
    ['İstanbul', 'istanbul'],
  ])('folds %j to %j', (text, folded) => {
    expect(foldForSearch(text)).toBe(folded);
  });

  it.each<[string, string, boolean]>([
    ['Été à Paris', 'ete', true],
    ['Été à Paris', 'paris ETE', true],
    ['Été à Paris', '  a   paris  ', true],
    ['Été à Paris', 'été hiver', false],
    ['Été à Paris', '', true],
  ])('%j matches %j: %s', (title, query, expected) => {
    expect(matchesAllWords(title, query)).toBe(expected);
  });
});
