// Reads the page's own timing of its redraws in real time (headless
// Chromium's virtual time, which the DOM dumps use, stops the clock): the
// page's timing element is read through the DevTools protocol once it is
// filled.
//
// usage: node page-timing.mjs CHROMIUM URL PROFILE_DIR
import { launch, sleep } from "./browser.mjs";

const [chromium, url, profile] = process.argv.slice(2);
const browser = launch(chromium, profile, url);
setTimeout(() => browser.stop(1, "no timing within 60 s"), 60000);

const page = await browser.page(url.split("?")[0]);
if (!page) browser.stop(1, "the page did not open");
else
  for (;;) {
    const v = await page.evaluate("document.getElementById('timing')?.dataset.median || ''");
    if (typeof v === "string" && v) {
      browser.stop(0, v);
      break;
    }
    await sleep(200);
  }
