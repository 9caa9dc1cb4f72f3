// What the web tests share: the machine's own Chromium, headless; one line
// for each check, with the failures counted; and the complaints a page
// makes in the browser's console.
import puppeteer from 'puppeteer-core';

export function launchChromium() {
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--no-first-run', '--no-default-browser-check'],
  });
}

let failures = 0;

export function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) ++failures;
}

// A test that could not go on: it counts as a failure.
export function broke(error) {
  console.error(error);
  ++failures;
}

export const exitStatus = () => (failures ? 1 : 0);

// Every console error or warning and every uncaught error of `page`, into
// `complaints`.
export function collectComplaints(page, complaints) {
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn') complaints.push(`console ${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => complaints.push(`page error: ${e.message}`));
}
