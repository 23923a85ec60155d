// Pages of tavrin-log's live page in headless Chromium for the benchmark:
//   latency URL SECONDS          one page for SECONDS; prints [arrival ms (wall clock), millivolts] per record
//   hold URL COUNT SECONDS       COUNT pages; prints "ready" once all show the boards, then holds them
//   churn URL SECONDS            pages opened and closed all the time, five open at once at most
// Each page notes the moment every message of records arrives, before the page's own handler runs.
import { launchBrowser } from '../../tests/web/page_processes.mjs';

const [mode, url, ...rest] = process.argv.slice(2);
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

function noteArrivals() {
  const Original = window.EventSource;
  window.arrivals = [];
  window.EventSource = class extends Original {
    constructor(...args) {
      super(...args);
      this.addEventListener('message', event => window.arrivals.push([performance.timeOrigin + performance.now(), event.data]));
    }
  };
}

async function openPage(browser) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.addInitScript(noteArrivals);
  await page.goto(url);
  await page.locator('.board').first().waitFor({ timeout: 30000 });
  return page;
}

const browser = await launchBrowser();
if (mode === 'latency') {
  const page = await openPage(browser);
  console.log('ready');
  await sleep(Number(rest[0]) * 1000);
  const arrivals = await page.evaluate(() => window.arrivals.map(([at, data]) => [at, JSON.parse(data)]));
  for (const [at, records] of arrivals) {
    for (const record of records) {
      if (record.kind === 'reading') console.log(JSON.stringify([at, record.millivolts]));
    }
  }
} else if (mode === 'hold') {
  const pages = [];
  for (let i = 0; i < Number(rest[0]); i++) pages.push(await openPage(browser));
  console.log('ready');
  await sleep(Number(rest[1]) * 1000);
  const received = await Promise.all(pages.map(page => page.evaluate(
    () => window.arrivals.reduce((sum, [, data]) => sum + JSON.parse(data).length, 0))));
  console.log(JSON.stringify({ received }));
} else if (mode === 'churn') {
  const end = Date.now() + Number(rest[0]) * 1000;
  const open = [];
  let opened = 0;
  while (Date.now() < end) {
    open.push(await openPage(browser));
    opened++;
    if (open.length > 5) await open.shift().close();
    await sleep(2000);
  }
  console.log(JSON.stringify({ opened }));
}
await browser.close();
