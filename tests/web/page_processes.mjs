// The processes of the browser tests and benchmark: virtual boards behind stable
// links, the real tavrin-log serving its page on a free port, and Debian's Chromium
// driven headless by playwright-core.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { existsSync, writeFileSync } from 'node:fs';
import { createConnection, createServer } from 'node:net';
import { userInfo } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const REPLY_TIMEOUT_MS = 10000;

// Lines of a child's stream, awaited one prefix at a time.
class LineReader {
  constructor(stream) {
    this.lines = [];
    this.waiters = [];
    this.ended = false;
    createInterface({ input: stream }).on('line', line => {
      this.lines.push(line);
      this.wake();
    }).on('close', () => { this.ended = true; this.wake(); });
  }

  wake() {
    for (const waiter of this.waiters.splice(0)) waiter();
  }

  async expect(match, what) {
    const deadline = Date.now() + REPLY_TIMEOUT_MS;
    for (;;) {
      const index = this.lines.findIndex(match);
      if (index >= 0) return this.lines.splice(0, index + 1).pop();
      if (this.ended) throw new Error(`${what}: the process ended (${this.lines.join(' | ')})`);
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`${what}: timed out`);
      await new Promise(resolve => {
        this.waiters.push(resolve);
        // Unreferenced: a timer left over must not hold the test's process for its length.
        setTimeout(resolve, left).unref();
      });
    }
  }
}

export class Board {
  static async start(program, link, { rate = 0, extra = [] } = {}) {
    const board = new Board();
    board.link = link;
    board.process = spawn(program, ['--print-path', '--link', link, '--control', '--rate', String(rate), ...extra],
                          { stdio: ['pipe', 'pipe', 'ignore'] });
    board.out = new LineReader(board.process.stdout);
    await board.out.expect(line => line.startsWith('ready '), 'virtual board ready');
    return board;
  }

  // Resolves once the command has taken effect (a frame: its last byte written).
  async command(line) {
    this.process.stdin.write(line + '\n');
    const reply = await this.out.expect(l => l === 'ok' || l.startsWith('error'), line);
    if (reply !== 'ok') throw new Error(`virtual board: ${reply}`);
  }

  async close() {
    if (this.process.exitCode !== null) return;
    const ended = new Promise(resolve => this.process.once('exit', resolve));
    this.process.stdin.end();
    await ended;
  }
}

// tavrin-log with its page on a free port of 127.0.0.1.
export class Logger {
  static async start(program, args) {
    const logger = new Logger();
    logger.process = spawn(program, [...args, '--serve', '127.0.0.1:0'], { stdio: ['ignore', 'ignore', 'pipe'] });
    logger.err = new LineReader(logger.process.stderr);
    const line = await logger.err.expect(l => l.includes('the page is at '), 'tavrin-log serving');
    logger.url = line.split('the page is at ')[1];
    return logger;
  }

  async stop() {
    if (this.process.exitCode !== null) return this.process.exitCode;
    const ended = new Promise(resolve => this.process.once('exit', code => resolve(code)));
    this.process.kill('SIGTERM');
    return ended;
  }
}

function freePort() {
  return new Promise(resolve => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function accepts(port) {
  return new Promise(resolve => {
    const socket = createConnection({ host: '127.0.0.1', port }, () => { socket.destroy(); resolve(true); });
    socket.on('error', () => resolve(false));
  });
}

// Debian's mosquitto on a free port of 127.0.0.1, anonymous, its configuration in folder.
export class Broker {
  static async start(folder) {
    const broker = new Broker();
    broker.port = await freePort();
    broker.url = `mqtt://127.0.0.1:${broker.port}`;
    const config = join(folder, 'mosquitto.conf');
    // Run as root, it would take the user mosquitto, who cannot read the folder.
    writeFileSync(config, `user ${userInfo().username}\nlistener ${broker.port} 127.0.0.1\n` +
                          'allow_anonymous true\npersistence false\n');
    broker.process = spawn('mosquitto', ['-c', config], { stdio: 'ignore' });
    const deadline = Date.now() + REPLY_TIMEOUT_MS;
    while (!(await accepts(broker.port))) {
      if (Date.now() > deadline) throw new Error('mosquitto does not listen');
      await new Promise(resolve => setTimeout(resolve, 20));
    }
    return broker;
  }

  async stop() {
    if (this.process.exitCode !== null) return;
    const ended = new Promise(resolve => this.process.once('exit', resolve));
    this.process.kill('SIGTERM');
    await ended;
  }
}

// Debian's Chromium: TAVRIN_CHROMIUM, or chromium on the PATH.
export function chromiumPath() {
  if (process.env.TAVRIN_CHROMIUM) return process.env.TAVRIN_CHROMIUM;
  for (const folder of (process.env.PATH || '').split(':')) {
    if (folder && existsSync(`${folder}/chromium`)) return `${folder}/chromium`;
  }
  throw new Error('no chromium on the PATH (set TAVRIN_CHROMIUM)');
}

export function launchBrowser() {
  // Root, as on CI, needs the sandbox off.
  return chromium.launch({ executablePath: chromiumPath(), args: ['--no-sandbox'] });
}
