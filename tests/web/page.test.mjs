// The page of the real tavrin-log in Debian's Chromium, headless: live readings on
// virtual boards, the chart, a lost port, the PNG button, and a logged file viewed.
//   TAVRIN_LOGGER, TAVRIN_BOARD: the programs; TAVRIN_WEB_OUT: where its screenshots go.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Board, Broker, Logger, launchBrowser } from './page_processes.mjs';

const LOGGER = process.env.TAVRIN_LOGGER;
const BOARD = process.env.TAVRIN_BOARD;
const OUT = process.env.TAVRIN_WEB_OUT || mkdtempSync(join(tmpdir(), 'tavrin-page-out-'));
const SHOWN_WITHIN_MS = 200;
// A measurement frame whose checksum is wrong.
const BAD_FRAME = 'raw 1B 10 02 04 02 01 0C 80 00 00';

const folder = mkdtempSync(join(tmpdir(), 'tavrin-page-'));
const csv = join(folder, 'run.csv');
let browser;
let boardA;
let boardB;
let logger;
let page;
const consoleErrors = [];

function card(port) {
  return page.locator(`.board[data-port="${port}"]`);
}

// The points of one board's line on the chart; null where it breaks.
function chartValues(port, on = page) {
  return on.evaluate(p => chart.data[boards.get(p).index + 1].filter(v => v !== undefined), port);
}

// The points of the chart's marks of one kind (its series' label).
function marks(label) {
  return page.evaluate(l => chart.data[chart.series.findIndex(s => s.label === l)]
    .filter(v => v !== undefined && v !== null), label);
}

// Waits until the board's line passes check; the chart is redrawn a few times a second.
async function waitForLine(port, check, what) {
  const deadline = Date.now() + 5000;
  for (;;) {
    const values = await chartValues(port);
    if (check(values)) return;
    assert.ok(Date.now() < deadline, `the line of ${port} never had ${what}: ends ${values.slice(-5)}`);
    await new Promise(resolve => setTimeout(resolve, 20));
  }
}

// Waits until the board's line has more than count points.
function chartGrows(port, count) {
  return waitForLine(port, values => values.length > count, `more than ${count} points`);
}

// Waits until the board's line ends at value.
function chartEndsAt(port, value) {
  return waitForLine(port, values => values.at(-1) === value, `${value} last`);
}

async function waitForText(locator, text) {
  await page.waitForFunction(([selector, want]) => {
    const element = document.querySelector(selector);
    return element !== null && element.textContent === want;
  }, [locator, text], { timeout: 5000 });
}

describe('the live page', () => {
  before(async () => {
    boardA = await Board.start(BOARD, join(folder, 'board-a'));
    boardB = await Board.start(BOARD, join(folder, 'board-b'),
                               { rate: 20, extra: ['--wave', 'sine', '--period', '4', '--amplitude', '30'] });
    logger = await Logger.start(LOGGER, [boardA.link, boardB.link, '--csv', csv, '--quiet']);
    browser = await launchBrowser();
    // A zone a quarter of an hour off the hour, so that a time shown in UTC cannot pass.
    page = await browser.newPage({ viewport: { width: 1280, height: 1000 }, acceptDownloads: true,
                                   timezoneId: 'Asia/Kathmandu' });
    page.on('console', message => { if (message.type() === 'error') consoleErrors.push(message.text()); });
    await page.goto(logger.url);
    await card(boardA.link).waitFor();
  });

  after(async () => {
    await logger?.stop();
    await boardA?.close();
    await boardB?.close();
  });

  it('shows each reading the board sends within 200 ms, with its sign and range', async () => {
    const selector = `.board[data-port="${boardA.link}"] .reading`;
    for (const [frame, text, range] of [['frame 2 1 1234', '1.234 V', '0-4V'], ['frame 20 0 12345', '-12.345 V', '0-40V'],
                                        ['frame 2 0 1', '-0.001 V', '0-4V'], ['frame 2 0 0', '-0.000 V', '0-4V'],
                                        ['frame 20 1 39999', '39.999 V', '0-40V']]) {
      await page.evaluate(([sel, want]) => {
        window.shownAt = null;
        const element = document.querySelector(sel);
        new MutationObserver((_, observer) => {
          if (element.textContent === want) {
            window.shownAt = Date.now();
            observer.disconnect();
          }
        }).observe(element, { childList: true, characterData: true, subtree: true });
      }, [selector, text]);
      const sent = Date.now();
      await boardA.command(frame);
      await page.waitForFunction(() => window.shownAt !== null, null, { timeout: 5000 });
      const shownAt = await page.evaluate(() => window.shownAt);
      assert.ok(shownAt - sent <= SHOWN_WITHIN_MS, `${text} shown after ${shownAt - sent} ms`);
      assert.equal(await card(boardA.link).locator('.range').textContent(), range);
    }
    await waitForText(`.board[data-port="${boardA.link}"] .frames`, '5');
    await waitForText(`.board[data-port="${boardA.link}"] .min`, '-12.345');
    await waitForText(`.board[data-port="${boardA.link}"] .max`, '39.999');
  });

  it('adds every reading to the chart', async () => {
    // The chart is redrawn a few times a second: first let it catch up with the frames so far.
    await chartEndsAt(boardA.link, 39.999);
    const before = (await chartValues(boardA.link)).length;
    for (const magnitude of [100, 200, 300]) await boardA.command(`frame 2 1 ${magnitude}`);
    await chartGrows(boardA.link, before + 2);
    assert.deepEqual((await chartValues(boardA.link)).slice(before), [0.1, 0.2, 0.3]);
    await chartGrows(boardB.link, (await chartValues(boardB.link)).length + 10);
  });

  it('marks a checksum error on the chart and counts it', async () => {
    await boardA.command(BAD_FRAME);
    await waitForText(`.board[data-port="${boardA.link}"] .errors`, '1');
    const deadline = Date.now() + 5000;
    while ((await marks('校验错误 Checksum error')).length === 0) {
      assert.ok(Date.now() < deadline, 'no checksum error on the chart');
      await new Promise(resolve => setTimeout(resolve, 20));
    }
  });

  it('shows an unplugged board as lost, with a gap in its line, and back when plugged in', async () => {
    await boardA.command('unplug');
    await waitForText(`.board[data-port="${boardA.link}"] .state`, '断开 lost');
    assert.match(await card(boardA.link).getAttribute('class'), /\blost\b/);
    await boardA.command('plug');
    await waitForText(`.board[data-port="${boardA.link}"] .state`, '在线 up');
    await waitForText(`.board[data-port="${boardA.link}"] .reconnects`, '1');
    await boardA.command('frame 2 1 2500');
    await waitForText(`.board[data-port="${boardA.link}"] .reading`, '2.500 V');
    await chartEndsAt(boardA.link, 2.5);
    // From the last reading before the unplug to the first after it, only the gap.
    const values = await chartValues(boardA.link);
    const gap = values.slice(values.lastIndexOf(0.3) + 1, -1);
    assert.ok(gap.length > 0 && gap.every(v => v === null), `the line breaks where the port was lost: ${gap}`);
    assert.equal(values.at(-1), 2.5);
  });

  it('saves the chart as a PNG picture', async () => {
    const [download] = await Promise.all([page.waitForEvent('download'),
                                          page.getByRole('button', { name: 'Save chart as PNG' }).click()]);
    assert.match(download.suggestedFilename(), /\.png$/);
    const file = join(folder, 'chart.png');
    await download.saveAs(file);
    const png = readFileSync(file);
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    const size = await page.evaluate(() => [chart.ctx.canvas.width, chart.ctx.canvas.height]);
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], size);
  });

  it('offers the log file for download', async () => {
    const link = page.getByRole('link', { name: 'Download CSV' });
    assert.ok(await link.isVisible());
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    const file = join(folder, 'download.csv');
    await download.saveAs(file);
    assert.ok(readFileSync(csv, 'utf8').startsWith(readFileSync(file, 'utf8')));
    assert.match(readFileSync(file, 'utf8'), /^time,port,volts,range,event\n/);
  });

  it('shows the chart in the time zone of the browser, and says which', async () => {
    const labels = await page.evaluate(() => [chart.axes[0].label, chart.series[0].label]);
    assert.deepEqual(labels, ['时间 Time (UTC+05:45)', '时间 Time (UTC+05:45)']);
    // An hour tick at the last point, as the axis writes it, against the local hour.
    const [tick, hour] = await page.evaluate(() => {
      const at = chart.data[0].at(-1);
      return [chart.axes[0].values(chart, [at], 0, 50, 3600)[0], new Date(at * 1000).getHours()];
    });
    assert.match(String(tick), new RegExp(`^${hour % 12 || 12}\\s*${hour < 12 ? 'am' : 'pm'}`), `the tick ${tick}`);
  });

  it('runs under its Content-Security-Policy without a refusal', async () => {
    assert.deepEqual(consoleErrors, []);
  });

  it('tells when the logger has gone', async () => {
    await waitForText('#mode', '实时 live');
    await logger.stop();
    await waitForText('#mode', '连接中断 reconnecting');
  });
});

describe('boards in alarm', () => {
  let steady;
  let swinging;
  let alarmed;

  before(async () => {
    steady = await Board.start(BOARD, join(folder, 'board-c'));
    swinging = await Board.start(BOARD, join(folder, 'board-d'),
                                 { rate: 20, extra: ['--wave', 'sine', '--period', '3', '--amplitude', '14'] });
    alarmed = await Logger.start(LOGGER, [steady.link, swinging.link, '--quiet', '--low', steady.link + '=10',
                                          '--low', swinging.link + '=-10', '--high', swinging.link + '=10',
                                          '--hysteresis', '0.5']);
    page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    await page.goto(alarmed.url);
    await card(swinging.link).waitFor();
  });

  after(async () => {
    await page?.close();
    await alarmed?.stop();
    await steady?.close();
    await swinging?.close();
  });

  it('shows the alarm and since when on the card, and marks it on the chart', async () => {
    await steady.command('frame 20 1 12000');
    await steady.command('frame 20 1 9500');
    const alarm = card(steady.link).locator('.alarm');
    await alarm.waitFor({ state: 'visible' });
    assert.match(await alarm.textContent(), /^低压报警 ALARM LOW · 自 since \d\d:\d\d:\d\d UTC · 9\.500 V$/);
    assert.ok(await card(steady.link).evaluate(e => e.classList.contains('in-alarm')));
    assert.equal(await card(steady.link).locator('.limits').textContent(), '10.000 … —');
    assert.equal(await card(swinging.link).locator('.limits').textContent(), '-10.000 … 10.000');
    // The swinging board crosses both limits every period.
    const deadline = Date.now() + 8000;
    while ((await marks('解除 Alarm clear')).length < 2) {
      assert.ok(Date.now() < deadline, 'no alarm cleared on the chart');
      await new Promise(resolve => setTimeout(resolve, 100));
    }
    assert.ok((await marks('报警 Alarm')).includes(9.5));
    assert.deepEqual(await page.evaluate(p => boards.get(p).limits, steady.link), [10]);
  });

  it('clears it when a reading comes back within the limit', async () => {
    await steady.command('frame 20 1 10600');
    await card(steady.link).locator('.alarm').waitFor({ state: 'hidden' });
    assert.ok(!(await card(steady.link).evaluate(e => e.classList.contains('in-alarm'))));
    const deadline = Date.now() + 5000;
    while (!(await marks('解除 Alarm clear')).includes(10.6)) {
      assert.ok(Date.now() < deadline, 'the clear is not on the chart');
      await new Promise(resolve => setTimeout(resolve, 50));
    }
  });
});

describe('a run that publishes to MQTT', () => {
  let broker;
  let board;
  let publisher;
  let mqttPage;

  before(async () => {
    const own = mkdtempSync(join(folder, 'mqtt-'));
    broker = await Broker.start(own);
    board = await Board.start(BOARD, join(own, 'board'), { rate: 4 });
    publisher = await Logger.start(LOGGER, [board.link, '--quiet', '--mqtt', broker.url]);
    mqttPage = await browser.newPage();
  });

  after(async () => {
    await mqttPage?.close();
    await publisher?.stop();
    await board?.close();
    await broker?.stop();
  });

  it('says whether the link to the broker is up', async () => {
    const badge = text => mqttPage.waitForFunction(
      want => document.getElementById('mqtt').textContent === want, text, { timeout: 10000 });
    await mqttPage.goto(publisher.url);
    await badge('MQTT 已连接 connected');
    assert.match(await mqttPage.locator('#mqtt').getAttribute('title'), new RegExp(`^${broker.url}: \\d+ published, 0 dropped$`));
    await broker.stop();
    await badge('MQTT 未连接 not connected');
  });
});

describe('names a card can hold, and rows dropped', () => {
  const bidi = 'board-\u202eevil.txt';
  // 900 characters, in folders of at most 255 each.
  const long = ['a', 'b', 'c', 'd'].map(c => c.repeat(224)).join('/') + '/x';
  let plain;
  let named;
  let viewer;
  let namesPage;

  before(async () => {
    // Node passes arguments as UTF-8; the shell makes the name whose last byte is not.
    plain = await Board.start(BOARD, join(folder, 'board-plain'));
    symlinkSync(plain.link, Buffer.concat([Buffer.from(join(folder, 'board-')), Buffer.from([0xff])]));
    named = await Logger.start('/bin/sh', ['-c', 'n="$(printf "%s\\377" "$1")"; shift; exec "$0" "$n" --high "$n=10" "$@"',
                                           LOGGER, join(folder, 'board-'), '--quiet']);
    const logged = join(folder, 'names.csv');
    const row = (second, port, values) => `2026-12-21T14:00:0${second}.000Z,${port},${values}\n`;
    writeFileSync(logged, 'time,port,volts,range,event\n' + row(0, bidi, '1.000,0-4V,') + row(1, long, '2.000,0-4V,') +
                  row(2, bidi, ',57,overrun') + row(3, bidi, '1.500,0-4V,'));
    viewer = await Logger.start(LOGGER, ['view', logged]);
    namesPage = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  });

  after(async () => {
    await namesPage?.close();
    await viewer?.stop();
    await named?.stop();
    await plain?.close();
  });

  it('keeps the limits of a name that is not UTF-8', async () => {
    await namesPage.goto(named.url);
    const shown = namesPage.locator(`.board[data-port="${join(folder, 'board-\ufffd')}"]`);
    await shown.waitFor();
    assert.equal(await shown.locator('.limits').textContent(), '— … 10.000');
  });

  it('shows bidirectional controls as escapes, cuts a long name, and counts the rows dropped', async () => {
    await namesPage.goto(viewer.url);
    const reversed = namesPage.locator(`.board[data-port="${bidi}"]`);
    const cut = namesPage.locator(`.board[data-port="${long}"]`);
    await cut.waitFor();
    assert.equal(await reversed.locator('.port').textContent(), 'board-\\u202eevil.txt');
    assert.equal(await reversed.locator('.dropped').textContent(), '57');
    assert.equal(await cut.locator('.dropped').textContent(), '0');
    const name = await cut.locator('.port').evaluate(e => ({
      title: e.title, overflow: getComputedStyle(e).textOverflow, cut: e.scrollWidth > e.clientWidth }));
    assert.deepEqual(name, { title: long, overflow: 'ellipsis', cut: true });
    const legend = await namesPage.evaluate(() => [...document.querySelectorAll(".u-legend .u-label")].slice(0, 2)
      .map(e => ({ title: e.title, cut: e.scrollWidth > e.clientWidth })));
    assert.deepEqual(legend, [{ title: 'board-\\u202eevil.txt', cut: false }, { title: long, cut: true }]);
    assert.equal(await namesPage.evaluate(() => document.documentElement.scrollWidth), 1280, 'no wider than the window');
    await namesPage.screenshot({ path: join(OUT, 'names.png') });
  });
});

describe('a logged file viewed', () => {
  let viewer;
  let viewPage;

  before(async () => {
    viewer = await Logger.start(LOGGER, ['view', csv]);
    viewPage = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
  });

  after(async () => {
    await viewPage?.close();
    await viewer?.stop();
    await browser?.close();
  });

  it('draws every reading of the file, with no live updates', async () => {
    const rows = readFileSync(csv, 'utf8').trim().split('\n').slice(1).map(line => line.split(','));
    const readingsA = rows.filter(r => r[1] === boardA.link && r[2] !== '');
    const readingsB = rows.filter(r => r[1] === boardB.link && r[2] !== '');
    const streams = [];
    viewPage.on('request', request => { if (request.url().includes('/events')) streams.push(request.url()); });
    await viewPage.goto(viewer.url);
    await viewPage.locator(`.board[data-port="${boardB.link}"]`).waitFor();
    assert.equal(await viewPage.locator('#mode').textContent(), '记录文件 recorded');
    assert.equal(await viewPage.locator('#mqtt').isHidden(), true);  // no MQTT in a file
    assert.equal(await viewPage.locator(`.board[data-port="${boardA.link}"] .frames`).textContent(),
                 String(readingsA.length));
    assert.equal(await viewPage.locator(`.board[data-port="${boardA.link}"] .state`).textContent(), '停止 stopped');
    const points = async port => (await chartValues(port, viewPage)).filter(v => v !== null).length;
    assert.deepEqual([await points(boardA.link), await points(boardB.link)], [readingsA.length, readingsB.length]);
    assert.deepEqual(streams, []);
    await viewPage.screenshot({ path: join(OUT, 'view.png') });
  });
});
