// The page of the real tavrin-log behind TLS and a login, in Debian's Chromium,
// headless: the browser trusts the test's own certificate (by its key) and is
// given the login once; the page, its event stream and its chart's requests then
// carry it, and live readings show.
//   TAVRIN_LOGGER, TAVRIN_BOARD: the programs.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { X509Certificate, createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Board, Logger, chromiumPath } from './page_processes.mjs';
import { chromium } from 'playwright-core';

const LOGGER = process.env.TAVRIN_LOGGER;
const BOARD = process.env.TAVRIN_BOARD;
const USER = 'alice';
const PASSWORD = 'correct horse';

const folder = mkdtempSync(join(tmpdir(), 'tavrin-page-tls-'));
let board;
let logger;
let browser;
let page;
const refusals = [];
const consoleErrors = [];

// A certificate for 127.0.0.1 made by openssl, and the --web-config file with a bcrypt login.
function writeWebConfig() {
  const cert = join(folder, 'server.crt');
  const key = join(folder, 'server.key');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '2', '-subj', '/CN=tavrin-test',
                           '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost', '-keyout', key, '-out', cert],
               { stdio: 'ignore' });
  const hash = execFileSync('python3', ['-W', 'ignore', '-c',
    'import crypt, sys; print(crypt.crypt(sys.argv[1], crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=1024)))', PASSWORD],
                            { encoding: 'utf-8' }).trim();
  const config = join(folder, 'web.yml');
  writeFileSync(config, `tls_server_config:\n  cert_file: server.crt\n  key_file: server.key\n` +
                        `basic_auth_users:\n  ${USER}: ${hash}\n`);
  return { cert, config };
}

// Chromium accepts a certificate whose key has this SHA-256 (of its SubjectPublicKeyInfo), and no other.
function keyPin(certPath) {
  const spki = new X509Certificate(readFileSync(certPath)).publicKey.export({ type: 'spki', format: 'der' });
  return createHash('sha256').update(spki).digest('base64');
}

describe('the live page behind TLS and a login', () => {
  before(async () => {
    const { cert, config } = writeWebConfig();
    board = await Board.start(BOARD, join(folder, 'board'));
    logger = await Logger.start(LOGGER, [board.link, '--quiet', '--web-config', config]);
    browser = await chromium.launch({
      executablePath: chromiumPath(),
      args: ['--no-sandbox', `--ignore-certificate-errors-spki-list=${keyPin(cert)}`],
    });
    const context = await browser.newContext({ httpCredentials: { username: USER, password: PASSWORD } });
    page = await context.newPage();
    page.on('response', response => { if (response.status() === 401) refusals.push(response.url()); });
    page.on('console', message => { if (message.type() === 'error') consoleErrors.push(message.text()); });
  });

  after(async () => {
    await browser?.close();
    await logger?.stop();
    await board?.close();
  });

  it('shows live readings over TLS, the login asked for once', async () => {
    assert.match(logger.url, /^https:\/\/127\.0\.0\.1:/);
    await page.goto(logger.url);
    const reading = page.locator(`.board[data-port="${board.link}"] .reading`);
    await reading.waitFor();
    for (const [frame, text] of [['frame 2 1 1234', '1.234 V'], ['frame 20 0 12345', '-12.345 V']]) {
      await board.command(frame);
      await page.waitForFunction(([selector, want]) => document.querySelector(selector)?.textContent === want,
                                 [`.board[data-port="${board.link}"] .reading`, text], { timeout: 5000 });
    }
    const points = await page.evaluate(p => chart.data[boards.get(p).index + 1].filter(v => v != null), board.link);
    assert.deepEqual(points.slice(-2), [1.234, -12.345]);
    assert.ok(refusals.length <= 1, `asked for the login ${refusals.length} times: ${refusals}`);
    assert.deepEqual(consoleErrors, []);
  });
});
