// Loads the page of a running tavrin-log in Debian's Chromium, headless, and
// waits until the board's card shows the reading given:
//   node page_shows.mjs URL PORT "3.200 V"
// Exit code 0 once it does, 1 with the reason otherwise.
import { launchBrowser } from '../web/page_processes.mjs';

const [url, port, reading] = process.argv.slice(2);
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(([p, want]) => {
    const element = document.querySelector(`.board[data-port="${p}"] .reading`);
    return element !== null && element.textContent === want;
  }, [port, reading], { timeout: 10000 });
} catch (error) {
  console.error(`the page did not show ${reading} for ${port}: ${error.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
