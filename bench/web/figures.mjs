// The browser build's speed figures, side by side in one run (a benchmark, not a test):
//  - load to first frame: from the page's start to the game's first frame put on the canvas;
//  - frame period: the mean time between the game's pauses over 10 s in a visible tab;
//  - movement to pixels: while a piece is carried, from a pointer movement's event to the
//    animation frame that puts the moved piece on the canvas (median of 40, movements 100 ms
//    apart, nothing else moving);
//  - CPU: the browser's whole process tree (/proc, user + system) over the same 20 s for the game
//    at 50 pieces left idle, the game at 50 pieces carried (the pointer moved every 10 ms), and a
//    yardstick page that puts the whole 800 x 600 canvas at every animation frame and gets the
//    carried game's pointer movements too; each in a browser of its own, all at once. Beside them
//    two floors that get the same movements: a page that changes a small rectangle of the canvas
//    at every animation frame (what any page pays that shows a moving picture at the animation
//    frames), and a canvas never drawn on (what the movements alone cost).
// The game reaches 50 pieces with frames run without waiting (as ?fast does) and the first piece
// held by the right button, so that it cannot be won; then it runs at its own speed again. The idle game
// lets go and is left alone once its pieces stand still; the carried one keeps holding the first
// piece and carries it from side to side.
//
// usage: node bench/web/figures.mjs BUILD_WEB [chromium|firefox ...]   (after the web workflow,
//        which unpacks nothing: this unpacks the zip itself)
import { spawnSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { extname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";

const build = resolve(process.argv[2] || "build-web");
const browsers = process.argv.length > 3 ? process.argv.slice(3) : ["chromium", "firefox"];
const require = createRequire(join(build, "web-test", "package.json"));
const { default: puppeteer } = await import(pathToFileURL(require.resolve("puppeteer-core")));

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

// ---- serving and launching, as the tests do
const folder = mkdtempSync(join(tmpdir(), "pilework-figures-"));
spawnSync("cmake", ["-E", "tar", "xf", join(build, "pilework-1.0-web.zip")], { cwd: folder });
const pages = ["full_canvas.html", "small_change.html", "pointer_only.html"];
const benchPages = new Map(pages.map((name) => [name, readFileSync(join(import.meta.dirname, name))]));
const types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };
const server = createServer((request, response) => {
  const name = new URL(request.url, "http://x").pathname.slice(1);
  if (benchPages.has(name)) return response.writeHead(200, types[".html"]).end(benchPages.get(name));
  const path = join(folder, name);
  if (!/^[\w.-]+$/.test(name) || !existsSync(path)) return response.writeHead(404).end();
  response.writeHead(200, { "Content-Type": types[extname(name)] || "application/octet-stream" });
  response.end(readFileSync(path));
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const base = `http://127.0.0.1:${server.address().port}/`;

const profiles = [];
async function launch(browser) {
  const userDataDir = mkdtempSync(join(tmpdir(), "pilework-profile-"));
  profiles.push(userDataDir);
  if (browser === "firefox") {
    return puppeteer.launch({ browser: "firefox", executablePath: "/usr/bin/firefox-esr",
                              headless: true, userDataDir, defaultViewport: null,
                              args: ["--width=1024", "--height=800"] });
  }
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--window-size=1024,800"];
  if (process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, userDataDir,
                            args, defaultViewport: { width: 1024, height: 800 } });
}

// ---- the process tree's CPU time, in seconds
const ticks = Number(spawnSync("getconf", ["CLK_TCK"]).stdout.toString()) || 100;
function cpuOfTree(root) {
  const children = new Map();
  const times = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
    times.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / ticks);
  }
  let total = 0;
  const todo = [root];
  while (todo.length) {
    const pid = todo.pop();
    total += times.get(pid) || 0;
    todo.push(...(children.get(pid) || []));
  }
  return total;
}

// ---- a game page
async function openGame(browser, query = "") {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    // Every pause of the game, and every frame put on the canvas, with its time.
    window.pauses = [];
    window.shown = [];
    const wrap = () => {
      if (typeof game === "undefined" || !game || !game.pileworkPage) return setTimeout(wrap, 1);
      const page = game.pileworkPage;
      const sleepFor = page.sleepFor;
      page.sleepFor = (ms) => {
        window.pauses.push(performance.now());
        return sleepFor(ms);
      };
      game.pileworkShown = () => window.shown.push(performance.now());
    };
    window.addEventListener("load", wrap);
  });
  await page.goto(`${base}index.html${query}`);
  const box = await page.$eval("#game", (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top };
  });
  return { page, at: (x, y) => [box.x + x + 0.5, box.y + y + 0.5] };
}

// The game with 50 pieces standing still, unwinnable while they came: the first piece is held
// by the right button from the moment it lies on the floor (at its own speed, so that it is
// still there), and the next 49 come with frames run without waiting.
async function fiftyPieces(browser, keepHolding) {
  const game = await openGame(browser);
  const { page, at } = game;
  await page.waitForFunction(() => window.pauses.length > 300, { timeout: 60000, polling: 20 });
  await page.mouse.move(...at(315, 543));
  await sleep(50);
  await page.mouse.down({ button: "right" });
  await sleep(50);
  await page.evaluate(() => { game.pileworkFast = true; });
  await page.waitForFunction(() => window.pauses.length > 50 * 200 + 400,
                             { timeout: 120000, polling: 100 });
  if (!keepHolding) await page.mouse.up({ button: "right" });
  await page.evaluate(() => { game.pileworkFast = false; });
  // Standing still: nothing put on the canvas for a second.
  await page.waitForFunction(() => window.shown.length > 0 &&
                             performance.now() - window.shown[window.shown.length - 1] > 1000,
                             { timeout: 60000, polling: 200 });
  return game;
}

async function figures(browserName) {
  console.log(`== ${browserName}`);
  // Load to first frame and frame period, in a browser of their own.
  {
    const browser = await launch(browserName);
    const { page } = await openGame(browser);
    await page.waitForFunction(() => performance.getEntriesByName("pilework-first-frame").length,
                               { polling: 5 });
    const first = await page.evaluate(
      () => performance.getEntriesByName("pilework-first-frame")[0].startTime);
    console.log(`load to first frame: ${first.toFixed(0)} ms`);
    await sleep(2000);
    const start = await page.evaluate(() => window.pauses.length);
    await sleep(10000);
    const period = await page.evaluate((from) => {
      const p = window.pauses.slice(from);
      return (p[p.length - 1] - p[0]) / (p.length - 1);
    }, start);
    console.log(`mean frame period: ${period.toFixed(3)} ms (${(period / 10).toFixed(4)} x 10 ms)`);
    await browser.close();
  }

  // The CPU runs side by side, then the movement latency on the carried game.
  const idleBrowser = await launch(browserName);
  const carryBrowser = await launch(browserName);
  const pageBrowsers = [];
  for (const name of pages) pageBrowsers.push(await launch(browserName));
  const [idle, carried] = await Promise.all([fiftyPieces(idleBrowser, false), fiftyPieces(carryBrowser, true)]);
  const benchTabs = [];
  for (const [i, name] of pages.entries()) {
    benchTabs.push(await pageBrowsers[i].newPage());
    await benchTabs[i].goto(`${base}${name}`);
  }
  // The carried game carries its first piece, held since it landed, from side to side.
  const grab = [315, 543];
  let carrying = true;
  const carrier = (async () => {
    for (let i = 0; carrying; ++i) {
      const dx = 40 * Math.sin(i / 10);
      // The yardstick and the floors get the same movements, so that the browser's own cost of
      // the input is in every figure.
      await Promise.all([
        carried.page.mouse.move(...carried.at(grab[0] + dx, grab[1])),
        ...benchTabs.map((tab) => tab.mouse.move(400 + dx, 300)),
      ]);
      await sleep(10);
    }
  })();
  await sleep(2000);
  const pids = [idleBrowser, carryBrowser, ...pageBrowsers].map((b) => b.process().pid);
  const before = pids.map(cpuOfTree);
  const seconds = 20;
  await sleep(seconds * 1000);
  const used = pids.map((pid, i) => (cpuOfTree(pid) - before[i]) / seconds);
  carrying = false;
  await carrier;
  console.log(`CPU, share of one core: idle at 50 pieces ${used[0].toFixed(3)}, carrying ` +
              `${used[1].toFixed(3)}, whole canvas every animation frame ${used[2].toFixed(3)}`);
  console.log(`  idle / yardstick ${(used[0] / used[2]).toFixed(3)}, carrying / yardstick ` +
              `${(used[1] / used[2]).toFixed(3)}`);
  console.log(`  floors: a small change every animation frame ${used[3].toFixed(3)} ` +
              `(${(used[3] / used[2]).toFixed(3)} x yardstick), the pointer's movements alone ` +
              `${used[4].toFixed(3)} (${(used[4] / used[2]).toFixed(3)} x); carrying / small ` +
              `change ${(used[1] / used[3]).toFixed(3)}`);
  await idleBrowser.close();
  for (const browser of pageBrowsers) await browser.close();

  // Movements 100 ms apart, each measured from its event to the first frame put after it.
  const samples = [];
  await carried.page.evaluate(() => {
    window.moves = [];
    document.getElementById("game").addEventListener("pointermove",
      (event) => window.moves.push(event.timeStamp));
  });
  for (let i = 0; i < 40; ++i) {
    await carried.page.mouse.move(...carried.at(grab[0] + (i % 2 ? 30 : -30), grab[1]));
    await sleep(100);
  }
  const pairs = await carried.page.evaluate(() => window.moves.map((t) => {
    const after = window.shown.find((s) => s >= t);
    return after === undefined ? null : after - t;
  }));
  for (const p of pairs) if (p !== null) samples.push(p);
  if (samples.length === 0) {
    console.log(`movement to pixels: nothing measured (${pairs.length} movements)`);
    await carryBrowser.close();
    return;
  }
  console.log(`movement to pixels while carrying: median ${median(samples).toFixed(1)} ms, ` +
              `max ${Math.max(...samples).toFixed(1)} ms over ${samples.length}`);
  await carried.page.mouse.up({ button: "right" });
  await carryBrowser.close();
}

try {
  for (const name of browsers) await figures(name);
} finally {
  server.close();
  rmSync(folder, { recursive: true, force: true });
  for (const profile of profiles) rmSync(profile, { recursive: true, force: true });
}
