// The browser build played in a real browser, headless: the page served from the zip's contents
// by a plain static server, driven through puppeteer-core, read back as the canvas's pixels.
//
// usage: node play.mjs --zip pilework-1.0-web.zip --browser chromium|firefox [--source DIR]
//        [CASE...]
// Each case loads the page anew; a failure names the case and the first pixel that differs.
// own_picture/ holds a PNG and br.bmp, the desktop picture tool's first piece of it
// (`pilework-picture own.png`), for the own-picture case.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import puppeteer from "puppeteer-core";

const options = { browser: "chromium", zip: null, source: resolve(import.meta.dirname, "../.."),
                  cases: [] };
for (let i = 2; i < process.argv.length; ++i) {
  const arg = process.argv[i];
  if (arg === "--zip") options.zip = process.argv[++i];
  else if (arg === "--browser") options.browser = process.argv[++i];
  else if (arg === "--source") options.source = process.argv[++i];
  else options.cases.push(arg);
}

const OwnPicture = join(import.meta.dirname, "own_picture");

const Width = 800;
const Height = 600;
const Floor = 600;
// The untouched game assembles the picture in this frame (tests/frame_test.cpp checks the same
// number natively).
const UntouchedVictoryFrame = 4786;
// The first piece: a BottomRight spawned in frame 200, lying on the floor at 600 - 113.
const First = { file: "br.bmp", x: 263, y: 487 };

// How long an input waits for the game's frames to see it (a frame is 10 ms).
const PollSettle = 50;

class Failure extends Error {}
function check(condition, message) {
  if (!condition) throw new Failure(message);
}

// ---- the pictures and the expected frames

// A 24-bit bottom-up BMP as {width, height, pixels: Uint32Array of 0xRRGGBB, top row first}.
function readBmp(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const offset = view.getUint32(10, true);
  const width = view.getInt32(18, true);
  const height = view.getInt32(22, true);
  check(view.getUint16(28, true) === 24, "a shipped picture is not a 24-bit BMP");
  const stride = Math.ceil((width * 3) / 4) * 4;
  const pixels = new Uint32Array(width * height);
  for (let y = 0; y < height; ++y) {
    const row = offset + (height - 1 - y) * stride;
    for (let x = 0; x < width; ++x) {
      const at = row + x * 3;
      pixels[y * width + x] = (bytes[at + 2] << 16) | (bytes[at + 1] << 8) | bytes[at];
    }
  }
  return { width, height, pixels };
}

const Key = 0xff00ff;

// The frame that shows `pieces` ({picture, x, y}) on black, the key colour left out: RGBA bytes.
function render(pieces) {
  const frame = new Uint8Array(Width * Height * 4);
  for (let i = 3; i < frame.length; i += 4) frame[i] = 255;
  for (const piece of pieces) {
    const { width, height, pixels } = piece.picture;
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const colour = pixels[y * width + x];
        const fx = piece.x + x;
        const fy = piece.y + y;
        if (colour === Key || fx < 0 || fy < 0 || fx >= Width || fy >= Height) continue;
        const at = (fy * Width + fx) * 4;
        frame[at] = colour >> 16;
        frame[at + 1] = (colour >> 8) & 255;
        frame[at + 2] = colour & 255;
      }
    }
  }
  return frame;
}

// The game's 8 x 8 font, read from its source: {code: 64 bits as 8 row strings of '#' and '.'}.
function readFont() {
  const source = readFileSync(join(options.source, "platform/screen/font.cpp"), "utf8");
  const rows = [...source.matchAll(/^\s*"([.# ]{71})",?\s*$/gm)].map((m) => m[1]);
  const glyphs = new Map();
  for (let i = 0; i < rows.length; ++i) {
    const group = Math.floor(i / 8);
    const row = i % 8;
    for (let k = 0; k < 8; ++k) {
      const code = 32 + group * 8 + k;
      const art = rows[i].substr(k * 9, 8);
      glyphs.set(code, (glyphs.get(code) || "") + art);
    }
  }
  const byArt = new Map();
  for (const [code, art] of glyphs) if (!byArt.has(art)) byArt.set(art, String.fromCharCode(code));
  return byArt;
}

// ---- the server and the browser

function unpack(zip) {
  const folder = mkdtempSync(join(tmpdir(), "pilework-web-"));
  const result = spawnSync("cmake", ["-E", "tar", "xf", resolve(zip)], { cwd: folder });
  check(result.status === 0, `cannot unpack ${zip}: ${result.stderr}`);
  return folder;
}

const Types = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm",
                ".bmp": "image/bmp", ".png": "image/png" };

// A plain static server of `folder` on a free port of the loopback, no special headers; the
// files named in `hidden` answer 404.
function serve(folder, hidden) {
  const server = createServer((request, response) => {
    const name = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname))
      .replace(/^\/+/, "") || "index.html";
    const path = join(folder, name);
    if (hidden.has(name) || !path.startsWith(folder) || !existsSync(path)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": Types[extname(name)] || "application/octet-stream" });
    response.end(readFileSync(path));
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

async function launch(userDataDir) {
  if (options.browser === "firefox") {
    return puppeteer.launch({ browser: "firefox", executablePath: "/usr/bin/firefox-esr",
                              headless: true, userDataDir, defaultViewport: null,
                              extraPrefsFirefox: { "dom.w3c_touch_events.enabled": 1 },
                              args: ["--width=1024", "--height=800"] });
  }
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--window-size=1024,800"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, userDataDir,
                            args, defaultViewport: { width: 1024, height: 800, hasTouch: true } });
}

// ---- a page of the game

class Game {
  constructor(page, port) {
    this.page = page;
    this.port = port;
  }

  async open(query = "") {
    await this.page.goto(`http://127.0.0.1:${this.port}/index.html${query}`);
    await this.page.waitForSelector("#game");
    this.box = await this.page.$eval("#game", (canvas) => {
      const r = canvas.getBoundingClientRect();
      return { x: r.left, y: r.top, scale: r.width / canvas.width };
    });
  }

  // The canvas point of field pixel (x, y), in the page's CSS pixels.
  at(x, y) {
    return [this.box.x + (x + 0.5) * this.box.scale, this.box.y + (y + 0.5) * this.box.scale];
  }

  // Waits until the canvas shows `frame` exactly; on a timeout, fails with the first difference.
  // With `region` ([left, top, right, bottom]) only the pixels there are compared.
  async waitForFrame(frame, seconds, what, tolerance = 0, region = [0, 0, 800, 600]) {
    await this.page.evaluate((text) => {
      window.expectedFrame = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    }, Buffer.from(frame).toString("base64"));
    let difference = null;
    const giveUp = Date.now() + seconds * 1000;
    do {
      difference = await this.page.evaluate((tolerance, region) => {
        const canvas = document.getElementById("game");
        if (canvas.width !== 800 || canvas.height !== 600) return `canvas ${canvas.width} x ${canvas.height}`;
        const got = canvas.getContext("2d").getImageData(0, 0, 800, 600).data;
        const want = window.expectedFrame;
        for (let i = 0; i < want.length; i += 4) {
          const x = (i / 4) % 800;
          const y = Math.floor(i / 4 / 800);
          if (x < region[0] || y < region[1] || x >= region[2] || y >= region[3]) continue;
          if (Math.abs(got[i] - want[i]) > tolerance || Math.abs(got[i + 1] - want[i + 1]) > tolerance ||
              Math.abs(got[i + 2] - want[i + 2]) > tolerance) {
            const p = i / 4;
            return `pixel (${p % 800}, ${Math.floor(p / 800)}) is ${got.slice(i, i + 3)}, ` +
                   `expected ${want.slice(i, i + 3)}`;
          }
        }
        return null;
      }, tolerance, region);
      if (difference === null) return;
      await sleep(50);
    } while (Date.now() < giveUp);
    const box = await this.page.evaluate(() => {
      const data = document.getElementById("game").getContext("2d").getImageData(0, 0, 800, 600).data;
      let left = 800, top = 600, right = -1, bottom = -1;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] + data[i + 1] + data[i + 2] === 0) continue;
        const x = (i / 4) % 800, y = Math.floor(i / 4 / 800);
        left = Math.min(left, x); right = Math.max(right, x); top = Math.min(top, y); bottom = Math.max(bottom, y);
      }
      return right < 0 ? "nothing" : `[${left}, ${right}] x [${top}, ${bottom}]`;
    });
    throw new Failure(`${what}: ${difference}; the canvas's drawn pixels span ${box}`);
  }

  // The text of the canvas's top text row, read cell by cell with the game's font.
  async topLine(font) {
    const band = await this.page.evaluate(() => {
      const data = document.getElementById("game").getContext("2d").getImageData(0, 0, 800, 8).data;
      let bits = "";
      for (let i = 0; i < data.length; i += 4) {
        const white = data[i] === 255 && data[i + 1] === 255 && data[i + 2] === 255;
        const black = data[i] === 0 && data[i + 1] === 0 && data[i + 2] === 0;
        bits += white ? "#" : black ? "." : "?";
      }
      return bits;
    });
    let text = "";
    for (let cell = 0; cell < 100; ++cell) {
      let art = "";
      for (let y = 0; y < 8; ++y) art += band.substr(y * 800 + cell * 8, 8);
      const ch = font.get(art);
      if (ch === undefined) break;
      text += ch;
    }
    return text.trimEnd();
  }

  async ended(seconds) {
    await this.page.waitForFunction(() => window.pileworkExit !== undefined,
                                    { timeout: seconds * 1000 });
    return this.page.evaluate(() => ({
      ...window.pileworkExit,
      status: document.getElementById("status").textContent,
      shown: document.getElementById("report").textContent,
      again: !document.getElementById("again").hidden,
    }));
  }

  async key(name) {
    await this.page.focus("#game");
    await this.page.keyboard.press(name);
  }
}

function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

// ---- the cases

const pictures = {};
function picture(name, folder) {
  const key = `${folder}/${name}`;
  if (!pictures[key]) pictures[key] = readBmp(readFileSync(join(folder, name)));
  return pictures[key];
}

async function expectCleanEnd(game) {
  const end = await game.ended(5);
  check(end.code === 0 && end.report === "", `the game ended with ${end.code}: ${end.report}`);
  check(end.status === "The game has ended (code 0).", `the page says "${end.status}"`);
  check(end.again, "the page offers no new game");
}

const cases = {
  async "first piece on the floor"(game, assets) {
    await game.open();
    const br = picture(First.file, assets);
    await game.waitForFrame(render([{ picture: br, ...First }]), 20,
                            "the first piece lying on the floor");
  },

  // A carry each way, each in a new game: picked up at the first piece's middle, carried, let
  // go; it falls back to the floor. (The second piece comes too soon for more than one carry.)
  async "carry with the left and the right button and by touch"(game, assets) {
    const { mouse, touchscreen } = game.page;
    // Pointing, pressing, carrying and letting go, each way.
    const ways = {
      left: [(at) => mouse.move(...at), () => mouse.down(), (at) => mouse.move(...at, { steps: 5 }),
             () => mouse.up()],
      right: [(at) => mouse.move(...at), () => mouse.down({ button: "right" }),
              (at) => mouse.move(...at, { steps: 5 }), () => mouse.up({ button: "right" })],
      touch: [null, (at) => touchscreen.touchStart(...at), (at) => touchscreen.touchMove(...at),
              () => touchscreen.touchEnd()],
    };
    const br = picture(First.file, assets);
    // Headless Firefox refuses WebDriver BiDi's touch input (NS_ERROR_ILLEGAL_VALUE), so touch is
    // driven in Chromium alone.
    const table = [["left", -150, -200], ["right", 200, -150], ["touch", 180, -120]]
      .filter(([way]) => way !== "touch" || options.browser !== "firefox");
    for (const [way, dx, dy] of table) {
      await game.open();
      await game.waitForFrame(render([{ picture: br, ...First }]), 20, "the first piece on the floor");
      const [point, press, carry, release] = ways[way];
      const grab = game.at(First.x + 52, First.y + 56);
      // The game looks at the mouse once a frame, so each step waits for a frame or two, as a
      // hand would.
      if (point) {
        await point(grab);
        await sleep(PollSettle);
      }
      await press(grab);
      await sleep(PollSettle);
      await carry(game.at(First.x + 52 + dx, First.y + 56 + dy));
      await game.waitForFrame(render([{ picture: br, x: First.x + dx, y: First.y + dy }]), 5,
                              `the piece carried by ${way}`);
      await release();
      await game.waitForFrame(render([{ picture: br, x: First.x + dx, y: First.y }]), 5,
                              `the piece let go by ${way}, on the floor`);
    }
    await game.key("Escape");
    await expectCleanEnd(game);
    return table.length < 3 ? "(no touch in Firefox)" : "";
  },

  // Alt+Enter: the browser's full screen, the canvas at the screen's device pixels and the
  // picture scaled sharply into it, between black bars: every canvas pixel that lies wholly
  // inside one picture pixel shows that pixel exactly (on Chromium's 1600 x 1200 screen, exact
  // 2 x 2 blocks; on headless Firefox's 1366 x 768, a scale of 1.28). Then back, and the same
  // game goes on.
  async "full screen scales sharply and comes back"(game, assets) {
    if (options.browser === "chromium") await game.page.setViewport({ width: 1600, height: 1200 });
    await game.open();
    const br = picture(First.file, assets);
    const expected = render([{ picture: br, ...First }]);
    await game.waitForFrame(expected, 20, "the first piece on the floor");
    const altEnter = async () => {
      await game.page.focus("#game");
      await game.page.keyboard.down("Alt");
      await game.page.keyboard.press("Enter");
      await game.page.keyboard.up("Alt");
    };
    await altEnter();
    await game.page.waitForFunction(() => document.getElementById("game").width !== 800,
                                    { timeout: 5000 });
    const difference = await game.page.evaluate(async (text) => {
      const want = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      const canvas = document.getElementById("game");
      const width = canvas.width;
      const height = canvas.height;
      // The picture's place: as wide as the screen unless that makes it too tall.
      let viewWidth = width;
      let viewHeight = Math.floor((width * 600) / 800);
      if (viewHeight > height) {
        viewHeight = height;
        viewWidth = Math.floor((height * 800) / 600);
      }
      const left = Math.floor((width - viewWidth) / 2);
      const top = Math.floor((height - viewHeight) / 2);
      // The picture pixel a canvas pixel lies wholly inside along one axis, or -1.
      const inside = (t, size, count) => {
        const first = Math.floor((t * count) / size);
        return first === Math.floor(((t + 1) * count - 1) / size) ? first : -1;
      };
      let found = "never drawn";
      for (let tries = 0; tries < 50 && found; ++tries) {
        await new Promise((r) => setTimeout(r, 50));
        const got = canvas.getContext("2d").getImageData(0, 0, width, height).data;
        found = null;
        let exact = 0;
        for (let y = 0; y < height && !found; ++y) {
          const sy = y < top || y >= top + viewHeight ? -2 : inside(y - top, viewHeight, 600);
          for (let x = 0; x < width; ++x) {
            const sx = x < left || x >= left + viewWidth ? -2 : inside(x - left, viewWidth, 800);
            const g = (y * width + x) * 4;
            let w;
            if (sx === -2 || sy === -2) w = [0, 0, 0];
            else if (sx < 0 || sy < 0) continue;
            else w = want.slice((sy * 800 + sx) * 4, (sy * 800 + sx) * 4 + 3);
            ++exact;
            if (got[g] !== w[0] || got[g + 1] !== w[1] || got[g + 2] !== w[2]) {
              found = `${width} x ${height}: (${x}, ${y}) is ${got.slice(g, g + 3)}, ` +
                      `expected ${Array.from(w)}`;
              break;
            }
          }
        }
        if (!found && exact < width * height / 4) found = `only ${exact} pixels checked`;
      }
      return found;
    }, Buffer.from(expected).toString("base64"));
    check(difference === null, `full screen: ${difference}`);
    await altEnter();
    // The second piece may be on its way by now: the first one's place alone is compared.
    await game.waitForFrame(expected, 5, "back from full screen, the same piece where it lay", 0,
                            [First.x - 10, First.y - 10, First.x + 114, 600]);
    await game.key("Escape");
    await expectCleanEnd(game);
  },

  // At any device-pixel ratio the canvas covers a whole number of device pixels for each of its
  // pixels (at least one, fewer than the ratio where the window has no room), drawn as blocks
  // where that is more than one (at one, no filter is used).
  async "the canvas is crisp at every device-pixel ratio"(game) {
    const seen = [];
    for (const ratio of [1, 1.25, 1.5, 2, 3]) {
      await game.page.setViewport({ width: 1024, height: 800, deviceScaleFactor: ratio });
      await game.open();
      const shown = await game.page.$eval("#game", (canvas) => ({
        ratio: window.devicePixelRatio, width: canvas.getBoundingClientRect().width,
        height: canvas.getBoundingClientRect().height, canvas: [canvas.width, canvas.height],
        rendering: getComputedStyle(canvas).imageRendering }));
      // Layout rounds CSS sizes to its own units (1/64 px in Chromium), well within a tenth of a
      // device pixel; painting snaps to device pixels.
      const blocks = Math.round((shown.width * shown.ratio) / 800);
      seen.push(`${shown.ratio}: ${blocks}`);
      check(shown.ratio === ratio, `the page runs at a ratio of ${shown.ratio}, not ${ratio}`);
      check(blocks >= 1 && Math.abs(shown.width * shown.ratio - 800 * blocks) < 0.1 &&
            Math.abs(shown.height * shown.ratio - 600 * blocks) < 0.1,
            `at a ratio of ${ratio} the canvas is ${shown.width} x ${shown.height} CSS pixels`);
      check(shown.canvas[0] === 800 && shown.canvas[1] === 600, `canvas of ${shown.canvas}`);
      check(blocks === 1 || shown.rendering === "pixelated",
            `image-rendering at ${blocks} device pixels a pixel: ${shown.rendering}`);
    }
    return `(device pixels a canvas pixel: ${seen.join(", ")})`;
  },

  async "escape ends the game"(game) {
    await game.open();
    await sleep(300);
    await game.key("Escape");
    await expectCleanEnd(game);
  },

  async "the untouched game wins in the native game's frame"(game) {
    await game.open("?fast");
    const font = readFont();
    const expected = `HO SNAP YOU WON IN ${UntouchedVictoryFrame} FRAMES!!!`;
    let line = "";
    const giveUp = Date.now() + 60000;
    while (Date.now() < giveUp) {
      line = await game.topLine(font);
      if (line !== "") break;
      await sleep(100);
    }
    check(line === expected, `the top line reads "${line}", expected "${expected}"`);
    // The line stays until a key, which ends the game.
    await sleep(200);
    check(await game.topLine(font) === expected, "the victory line went away before a key");
    await game.key("a");
    await expectCleanEnd(game);
  },

  async "a missing picture shows its report and code 2"(game) {
    game.hide.add("tr.bmp");
    await game.open();
    const end = await game.ended(10);
    const report = "\r\nAborting due to runtime error 2 (file not found) at line 32 of " +
                   "Pilework::()\r\n\r\n";
    check(end.code === 2, `the game ended with code ${end.code}`);
    check(end.report === report, `the report is ${JSON.stringify(end.report)}`);
    check(end.shown === report, `the page shows ${JSON.stringify(end.shown)}`);
    check(end.status === "The game has ended (code 2).", `the page says "${end.status}"`);
  },

  // The player's picture through the file input: the game starts anew with pieces that the
  // browser's decoder and the game's own fit and cut made, which match the desktop tool's.
  async "a picture of the player's plays with the desktop's pieces"(game) {
    await game.open();
    await game.page.waitForFunction(() => document.getElementById("status").textContent === "Playing");
    const input = await game.page.$("#file");
    await input.uploadFile(join(OwnPicture, "own.png"));
    const mine = picture(First.file, OwnPicture);
    await game.waitForFrame(render([{ picture: mine, ...First }]), 10,
                            "the first piece of the player's picture on the floor", 2);
  },
};

// ---- the run

async function main() {
  check(options.zip, "usage: node play.mjs --zip ZIP --browser chromium|firefox [CASE...]");
  const folder = unpack(options.zip);
  const profile = mkdtempSync(join(tmpdir(), "pilework-profile-"));
  const chosen = options.cases.length ? options.cases : Object.keys(cases);
  let failed = 0;
  const browser = await launch(profile);
  try {
    for (const name of chosen) {
      const hide = new Set();
      const server = await serve(folder, hide);
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      const errors = [];
      page.on("pageerror", (error) => errors.push(String(error)));
      const game = new Game(page, server.address().port);
      game.hide = hide;
      const started = Date.now();
      try {
        const note = await cases[name](game, join(folder));
        check(errors.length === 0, `the page threw: ${errors.join("; ")}`);
        console.log(`ok   ${options.browser}: ${name} (${Date.now() - started} ms)${note ? ` ${note}` : ""}`);
      } catch (error) {
        ++failed;
        console.log(`FAIL ${options.browser}: ${name}: ${error instanceof Failure ? error.message : error.stack}`);
      } finally {
        await context.close();
        server.close();
      }
    }
  } finally {
    await browser.close();
    rmSync(folder, { recursive: true, force: true });
    rmSync(profile, { recursive: true, force: true });
  }
  process.exit(failed ? 1 : 0);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
