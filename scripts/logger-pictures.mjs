// One of the README's pictures of the logger's page, as a user's run would look: the
// real tavrin-log on two virtual boards at /dev/ttyUSB0 and /dev/ttyUSB1 (a /dev of
// this run's own, made by logger-pictures.sh) for 70 s, then the page in headless
// Chromium, 1280 pixels wide.
//   node logger-pictures.mjs page|alarm OUT.png, with TAVRIN_LOGGER and TAVRIN_BOARD the programs.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Board, Logger, launchBrowser } from '../tests/web/page_processes.mjs';

const LOGGER = process.env.TAVRIN_LOGGER;
const BOARD = process.env.TAVRIN_BOARD;
const RUN_MS = 70000;
const VIEWPORT = { width: 1280, height: 900 };
const PORTS = ['/dev/ttyUSB0', '/dev/ttyUSB1'];

// The page lists the boards in the order of their first records: a board starts
// sending once the one before it is listed, so that the cards are in the ports' order.
async function listed(logger, port) {
  const deadline = Date.now() + 10000;
  for (;;) {
    const status = await (await fetch(logger.url + 'api/status')).json();
    if (status.boards.some(board => board.port === port)) return;
    if (Date.now() > deadline) throw new Error(`${port} sends nothing`);
    await sleep(20);
  }
}

// Two boards, one of them unplugged from 25 s to 37 s; a few checksum errors on the other.
async function plainRun(csv) {
  const boards = [await Board.start(BOARD, PORTS[0], { extra: ['--wave', 'sine', '--amplitude', '3.5',
                                                               '--period', '40', '--bad-every', '150'] }),
                  await Board.start(BOARD, PORTS[1], { extra: ['--wave', 'ramp', '--amplitude', '30',
                                                               '--period', '30'] })];
  const logger = await Logger.start(LOGGER, [...PORTS, '--csv', csv, '--quiet']);
  const started = Date.now();
  await boards[0].command('rate 10');
  await listed(logger, PORTS[0]);
  await boards[1].command('rate 5');
  await sleep(25000);
  await boards[1].command('unplug');
  await sleep(12000);
  await boards[1].command('plug');
  await sleep(Math.max(0, started + RUN_MS - Date.now()));
  return { boards, logger, stop: async () => {} };
}

// A 24 V battery running down through its low limit of 24 V, four readings a second
// with a little ripple, until the returned function stops it.
function runDown(battery) {
  let running = true;
  const started = Date.now();
  const fed = (async () => {
    for (let at = 0; running; at += 250) {
      const millivolts = Math.round(25300 - 2000 * at / RUN_MS + 40 * Math.sin(at / 900));
      await battery.command(`frame 20 1 ${millivolts}`);
      await sleep(Math.max(0, started + at + 250 - Date.now()));
    }
  })();
  return () => { running = false; return fed; };
}

// The battery, and a supply swinging through both of its limits, ±10 V.
async function alarmRun(csv) {
  const boards = [await Board.start(BOARD, PORTS[0]),
                  await Board.start(BOARD, PORTS[1], { extra: ['--wave', 'sine', '--amplitude', '14', '--period', '20'] })];
  const logger = await Logger.start(LOGGER, [...PORTS, '--csv', csv, '--quiet', '--low', `${PORTS[0]}=24`,
                                             '--low', `${PORTS[1]}=-10`, '--high', `${PORTS[1]}=10`,
                                             '--hysteresis', '0.5']);
  const stop = runDown(boards[0]);
  await listed(logger, PORTS[0]);
  await boards[1].command('rate 10');
  await sleep(RUN_MS);
  return { boards, logger, stop };
}

const RUNS = { page: plainRun, alarm: alarmRun };

// The first process of its own process namespace, as logger-pictures.sh starts it,
// would ignore these; its end ends the boards, the logger and the browser with it.
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => process.exit(1));

async function main([scene, out]) {
  const run = RUNS[scene];
  if (run === undefined || out === undefined) {
    console.error('usage: logger-pictures.mjs page|alarm OUT.png');
    return 2;
  }
  const folder = mkdtempSync(join(tmpdir(), 'tavrin-pictures-'));
  const { boards, logger, stop } = await run(join(folder, 'readings.csv'));
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: VIEWPORT, timezoneId: 'UTC', locale: 'en-US' });
    const opened = Date.now();
    await page.goto(logger.url);
    // Drawn once the chart holds the whole run up to now.
    await page.waitForFunction(at => chart !== null && chart.data[0].at(-1) * 1000 >= at - 500, opened,
                               { timeout: 10000 });
    await page.screenshot({ path: out, fullPage: true });
  } finally {
    await browser.close();
    await stop();
    await logger.stop();
    for (const board of boards) await board.close();
    rmSync(folder, { recursive: true });
  }
  return 0;
}

process.exitCode = await main(process.argv.slice(2));
