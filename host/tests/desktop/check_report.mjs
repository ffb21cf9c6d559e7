// Checks the self-test's output: node check_report.mjs STDOUT_FILE EXIT_STATUS KV_FILE.
import { readFileSync } from 'node:fs';

const [stdoutFile, statusText, kvFile] = process.argv.slice(2);
const stdout = readFileSync(stdoutFile, 'utf8');
const status = Number(statusText);

// Until the engine worker is part of the interface build, the engine checks fail with this text;
// the test accepts exactly that failure and says so. Once the engine is there they must pass.
const ENGINE_MISSING = 'the engine worker is not part of this interface build';
const HOST_CHECKS = [
  'sync file API (scrivel-fs, synchronous XHR)',
  'async bulk transfer (8 MiB)',
  'key-value store',
  'GPU adapter',
];
const ENGINE_CHECKS = [
  'engine start (engine worker + renderer)',
  'stroke through the input path + still export',
  'MP4 export (engine frames + WebCodecs H.264)',
  'project save to disk and reload',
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

const byName = new Map(report.checks.map((check) => [check.name, check]));
for (const name of HOST_CHECKS) {
  const check = byName.get(name);
  expect(check?.ok === true, `${name}: ${JSON.stringify(check)}`);
  expect(Number.isInteger(check?.ms), `${name}: ms is not a whole number`);
}
for (const name of ENGINE_CHECKS) {
  const check = byName.get(name);
  if (check?.ok === false && check.detail === ENGINE_MISSING) {
    console.log(`expected failure until the engine worker exists: ${name}`);
    passed += 1;
  } else {
    expect(check?.ok === true, `${name}: ${JSON.stringify(check)}`);
  }
}

// self_test_done writes the key-value store before the process ends.
const kv = JSON.parse(readFileSync(kvFile, 'utf8'));
expect(typeof kv.desktop?.['system-language'] === 'string', `kv.json after the run: ${JSON.stringify(kv)}`);

for (const failure of failures) console.error(`FAILED: ${failure}`);
console.log(`${passed} passed, ${failures.length} failed`);
process.exit(failures.length === 0 ? 0 : 1);
