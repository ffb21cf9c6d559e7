import { writeFileSync } from 'node:fs';
import { it } from 'vitest';
import { startWebBuild } from './webBuild';

it('debug thumbnail', async () => {
  const web = await startWebBuild();
  const page = await web.browser.newPage({ viewport: { width: 1280, height: 800 } });
  const logs: string[] = [];
  page.on('console', (m) => logs.push(m.text()));
  await page.goto(`${web.origin}/canva?w=1080&h=1080&_k=1`);
  for (let i = 0; i < 100 && !logs.some((l) => l.startsWith('[ENGINE] renderer ready')); i++) await page.waitForTimeout(200);
  await page.mouse.move(500, 300);
  await page.mouse.down();
  await page.mouse.move(780, 520, { steps: 20 });
  await page.mouse.up();
  await page.waitForTimeout(5000);
  const thumbs = await page.evaluate(() => (globalThis as any).__scrivelHost.kv.get('default', 'project-thumbnails'));
  const parsed = JSON.parse(thumbs ?? '{}');
  for (const [id, b64] of Object.entries(parsed)) writeFileSync(`/tmp/thumb-${id}.png`, Buffer.from(b64 as string, 'base64'));
  console.log('THUMBS', Object.keys(parsed).length, logs.filter((l) => !l.includes('PERF')).slice(-12).join('\n'));
  await page.screenshot({ path: '/tmp/canvas-debug.png' });
  await web.close();
}, 60000);
