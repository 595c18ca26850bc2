// The pattern the page computed (the CSV it puts in the page), for each
// address query of a list, read through the DevTools protocol once the
// page has settled (its worker has answered): written to OUT_DIR/N.csv
// for the N-th query, counted from 1, or its status to OUT_DIR/N.status
// when it computed none.
//
// usage: node page-csv.mjs CHROMIUM BASE_URL QUERIES_FILE OUT_DIR PROFILE_DIR
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launch, sleep } from "./browser.mjs";

const [chromium, base, list, out, profile] = process.argv.slice(2);
const queries = readFileSync(list, "utf8").split("\n").filter((q) => q !== "");
const browser = launch(chromium, profile);
setTimeout(() => browser.stop(1, "the patterns were not read within 200 s"), 200000);
const page = await browser.page("about:blank");
if (!page) browser.stop(1, "the browser opened no page");

const SETTLED = `new Promise((r) => setTimeout(r, 0)).then(() => {
  const $ = (id) => document.getElementById(id);
  if (document.body?.dataset.ready !== "yes") return null;
  const s = $("status").textContent;
  if (s === "" || /still loading$/.test(s)) return null;
  if ($("status").className === "error") return { status: s };
  return $("pattern-csv").textContent !== "" ? { csv: $("pattern-csv").textContent } : null;
})`;
let n = 0;
for (const q of queries) {
  ++n;
  await page.evaluate("document.documentElement.dataset.left = 'yes'");
  await page.navigate(`${base}index.html?${q}`);
  let got = null;
  for (const deadline = Date.now() + 30000; !got && Date.now() < deadline; await sleep(50)) {
    if ((await page.evaluate("document.documentElement.dataset.left === 'yes'")) !== false) continue;
    const v = await page.evaluate(SETTLED);
    if (v && typeof v === "object" && !v.exception) got = v;
  }
  if (got?.csv !== undefined) writeFileSync(join(out, `${n}.csv`), got.csv);
  else writeFileSync(join(out, `${n}.status`), got ? got.status : "the page did not settle within 30 s");
}
browser.stop(0);
