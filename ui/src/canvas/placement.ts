// Where an imported image lands: centred, at most 80 % of the canvas, never enlarged.

const IMPORT_FILL = 0.8;

export interface Placement {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function importPlacement(
  canvas: { width: number; height: number },
  image: { width: number; height: number },
): Placement {
  const scale = Math.min((IMPORT_FILL * canvas.width) / image.width, (IMPORT_FILL * canvas.height) / image.height, 1);
  const width = image.width * scale;
  const height = image.height * scale;
  return { x: (canvas.width - width) / 2, y: (canvas.height - height) / 2, width, height };
}
