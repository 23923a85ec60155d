// Loads the page of a running tavrin-log in Debian's Chromium, headless, and
// waits until a field of the board's card (its reading unless told) begins with
// the text given:
//   node page_shows.mjs URL PORT "3.200 V" [FIELD]
// Exit code 0 once it does, 1 with the reason otherwise.
import { launchBrowser } from '../web/page_processes.mjs';

const [url, port, text, field = 'reading'] = process.argv.slice(2);
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(([p, name, want]) => {
    const element = document.querySelector(`.board[data-port="${p}"] .${name}`);
    return element !== null && element.textContent.startsWith(want);
  }, [port, field, text], { timeout: 10000 });
} catch (error) {
  console.error(`the page did not show ${text} for ${port}: ${error.message}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
