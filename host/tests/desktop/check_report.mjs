// Checks the self-test's output: node check_report.mjs STDOUT_FILE EXIT_STATUS.
import { readFileSync } from 'node:fs';

const [stdoutFile, statusText] = process.argv.slice(2);
const stdout = readFileSync(stdoutFile, 'utf8');
const status = Number(statusText);

// Every check of the report, in order, with what it must show on this machine today: `ok` true,
// or the exact failure detail of an engine feature that is not built yet.
const EXPECTED_CHECKS = [
  { name: 'sync file API (scrivel-fs, synchronous XHR)', ok: true },
  { name: 'async bulk transfer (8 MiB)', ok: true },
  { name: 'key-value store', ok: true },
  // WebKitGTK has no WebGPU; under Xvfb, without a GPU, the engine's WebGL2 still starts.
  { name: 'GPU adapter', ok: true, detail: 'no WebGPU in this webview → WebGL2 fallback' },
  { name: 'engine start (engine worker + renderer)', ok: true, detail: /^WebGL2 .+ in \d+ ms$/ },
  { name: 'stroke through the input path + still export', ok: true, detail: /^PNG 1600x1200, \d+ KiB$/ },
  {
    name: 'MP4 export (engine frames + WebCodecs H.264)',
    ok: true,
    detail: /^400x300 H\.264, 30 frames, 1\.00 s, \d+ KiB$/,
  },
  { name: 'project save to disk and reload', ok: true, detail: /^\d+ bytes, reloaded with 1 stroke$/ },
  {
    name: 'GIF export of a 1080x1920 canvas, 3 s at 15 fps',
    ok: true,
    detail: /^1080x1920, 45 frames of 7\/100 s, \d+ KiB; interface frames: \d+, longest gap \d+ ms$/,
  },
];

const failures = [];
let passed = 0;
function expect(condition, text) {
  if (condition) passed += 1;
  else failures.push(text);
}

// The report is pretty-printed: it starts at the last line that is a lone "{" and runs to the end.
const lines = stdout.replace(/\n+$/, '').split('\n');
const start = lines.lastIndexOf('{');
let report;
try {
  report = JSON.parse(lines.slice(start).join('\n'));
} catch (error) {
  console.error(`no JSON report at the end of standard output: ${error.message}\n${stdout}`);
  process.exit(1);
}
expect(start !== -1, 'the report is not the last thing on standard output');
expect(typeof report.userAgent === 'string' && report.userAgent.length > 0, 'userAgent missing');
expect(status === (report.ok ? 0 : 1), `exit status ${status} for ok=${report.ok}`);

expect(
  report.checks.length === EXPECTED_CHECKS.length,
  `checks: ${report.checks.map((check) => check.name).join(', ')}`,
);
EXPECTED_CHECKS.forEach((expected, index) => {
  const check = report.checks[index];
  const detailMatches =
    expected.detail === undefined ||
    (expected.detail instanceof RegExp
      ? expected.detail.test(check?.detail ?? '')
      : check?.detail === expected.detail);
  expect(
    check?.name === expected.name && check.ok === expected.ok && detailMatches,
    `check ${index + 1}: expected ${expected.name} ok=${expected.ok} ${expected.detail ?? ''}, got ${JSON.stringify(check)}`,
  );
  expect(Number.isInteger(check?.ms), `${expected.name}: ms is not a whole number`);
  if (check && !check.ok && check.ok === expected.ok) {
    console.log(`expected failure, the engine does not build it yet: ${check.name}: ${check.detail}`);
  }
});
// While a check is expected to fail, the run as a whole reports a failure (exit status 1).
const expectedOk = EXPECTED_CHECKS.every((expected) => expected.ok);
expect(report.ok === expectedOk, `report ok=${report.ok}, expected ${expectedOk}`);

for (const failure of failures) console.error(`FAILED: ${failure}`);
console.log(`${passed} passed, ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
