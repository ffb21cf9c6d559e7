import { describe, expect, it } from 'vitest';
import { INITIAL_CHOICES, type ExportChoices } from './options';
import { nextPreviewTime, previewBox, previewRequest } from './preview';

describe('preview box', () => {
  it.each([
    ['a tall canvas fills the height', { width: 800, height: 600 }, { width: 1080, height: 1920 }, { width: 337, height: 600 }],
    ['a wide canvas fills the width', { width: 400, height: 600 }, { width: 2000, height: 1000 }, { width: 400, height: 200 }],
    ['no room shows nothing', { width: 0, height: 600 }, { width: 1080, height: 1920 }, { width: 0, height: 0 }],
  ])('%s', (_name, area, canvas, expected) => {
    expect(previewBox(area, canvas)).toEqual(expected);
  });
});

describe('preview clock', () => {
  it.each([
    ['steps by 0.083 s', 1, 3, 1.083],
    ['wraps at the loop length', 2.95, 3, 0.033],
  ])('%s', (_name, time, duration, expected) => {
    expect(nextPreviewTime(time, duration)).toBeCloseTo(expected, 6);
  });
});

describe('preview request', () => {
  const choices = (patch: Partial<ExportChoices>): ExportChoices => ({ ...INITIAL_CHOICES, ...patch });
  const BOX = { width: 300, height: 500 };

  it('asks for a frame 1.5 times the box, at the clock, with the chosen motion', () => {
    expect(previewRequest(choices({ effects: ['wiggle'], amounts: { speed: 3, wiggle: 2.5 } }), false, true, 1.5, BOX)).toEqual({
      maxSize: 640,
      transparentBackground: false,
      time: 1.5,
      loopSecs: 3,
      speedMultiplier: 1,
      wiggleMultiplier: 2.5,
    });
    expect(previewRequest(INITIAL_CHOICES, false, true, 0, { width: 100, height: 200 }).maxSize).toBe(300);
  });

  it.each([
    ['progressive GIF reveals by time / duration', choices({ effects: ['progressive'], duration: 4 }), false, 0.25],
    ['progressive is off in frame-by-frame mode', choices({ effects: ['progressive'] }), true, undefined],
    ['a still format never reveals', choices({ format: 'png', effects: ['progressive'] }), false, undefined],
  ])('%s', (_name, chosen, frameByFrame, progress) => {
    expect(previewRequest(chosen, frameByFrame, true, 1, BOX).progress).toBe(progress);
  });

  it.each([
    ['a transparent GIF', choices({ transparentBg: true }), true, true],
    ['MP4 has no transparency', choices({ format: 'mp4', transparentBg: true }), true, false],
    ['PNG of a drawing without background', choices({ format: 'png' }), false, true],
    ['JPEG of a drawing without background', choices({ format: 'jpg' }), false, false],
  ])('transparency: %s', (_name, chosen, backgroundEnabled, expected) => {
    expect(previewRequest(chosen, false, backgroundEnabled, 0, BOX).transparentBackground).toBe(expected);
  });
});
