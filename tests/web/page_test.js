// page_test.js SERVER GAME WEB_DIR OUT_DIR: the browser build against the desktop game.
// pondra-server serves WEB_DIR at /play on an ephemeral loopback port; headless chromium opens
// the page twice: a console script waits on the menu, and to_board.script plays into a match
// against the computer and taps a token. The same scripts run in the desktop window (under
// xvfb-run, software renderer) and each pair of screenshots must show the same screen.
"use strict";
const { spawn, spawnSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { readPng, compare } = require("./png.js");

const [serverBin, gameBin, webDir, outDir] = process.argv.slice(2);
const here = __dirname;
fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), "pondra-web-test-"));
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); console.log(`${ok ? "ok  " : "FAIL"} ${what}`); };

const scripts = {
  menu: "# the menu after the splash\nwait 2\nexpect scene \"Game Screen\"\nexpect stack []\n",
  board: fs.readFileSync(path.join(here, "to_board.script"), "utf8"),
};
const seed = 7;

async function waitForFile(file, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (fs.existsSync(file) && fs.readFileSync(file, "utf8").trim()) return fs.readFileSync(file, "utf8").trim();
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`${file} did not appear within ${ms} ms`);
}

function inPage(port, name) {
  const url = `http://127.0.0.1:${port}/play/?seed=${seed}&server=off&script=${encodeURIComponent(scripts[name])}`;
  const dir = path.join(outDir, `page-${name}`);
  const run = spawnSync("node", [path.join(here, "page_driver.js"), url, dir, "90000"], { stdio: "inherit" });
  check(run.status === 0, `the page reported the end of the ${name} script`);
  const status = JSON.parse(fs.readFileSync(path.join(dir, "status.json"), "utf8") || "null") || {};
  check(status.script === 0, `the ${name} script ran to its end in the page (status ${status.script})`);
  if (status.script !== 0) console.log(fs.readFileSync(path.join(dir, "console.txt"), "utf8"));
  return path.join(dir, "page.png");
}

function inWindow(name) {
  const data = fs.mkdtempSync(path.join(work, `desktop-${name}-`));
  const shot = path.join(outDir, `desktop-${name}.png`);
  const script = path.join(data, "run.script");
  fs.writeFileSync(script, `${scripts[name]}screenshot ${shot}\n`);
  // A screen of 800 x 1400 makes the phone-shaped window 720 x 1280 points, the page's canvas.
  const run = spawnSync("xvfb-run", ["-a", "-s", "-screen 0 800x1400x24 -noreset", gameBin, "--fast", "--server", "off", "--seed", String(seed),
    "--data-dir", data, "--script", script], {
    env: { ...process.env, SDL_RENDER_DRIVER: "software", SDL_FRAMEBUFFER_ACCELERATION: "0", SDL_AUDIODRIVER: "dummy" },
    encoding: "utf8", timeout: 120000,
  });
  check(run.status === 0, `the ${name} script ran to its end in the desktop window`);
  if (run.status !== 0) console.log(run.stdout, run.stderr);
  return shot;
}

// A phone's screen (412 x 915 points, two pixels a point, touch): the canvas fills the whole
// screen (the game lays itself out for the tall shape), and a finger on "Play vs Computer"
// opens the player choice.
function phoneTap(port) {
  const dir = path.join(outDir, "page-phone");
  const phone = { viewport: { width: 412, height: 915, scale: 2, mobile: true }, tap: [206, 492] };
  const url = `http://127.0.0.1:${port}/play/?seed=${seed}&server=off&script=${encodeURIComponent(scripts.menu)}`;
  const run = spawnSync("node", [path.join(here, "page_driver.js"), url, dir, "90000", JSON.stringify(phone)], { stdio: "inherit" });
  check(run.status === 0 && fs.existsSync(path.join(dir, "state.json")), "the page on a phone's screen ran and was tapped");
  if (run.status !== 0) return;
  const state = JSON.parse(fs.readFileSync(path.join(dir, "state.json"), "utf8"));
  // The dense screen gets a pixel of the canvas for each of its own: a sharp frame, not a stretched one.
  const canvas = JSON.parse(fs.readFileSync(path.join(dir, "status.json"), "utf8")).canvas || {};
  check(canvas.density === 2 && canvas.width === Math.round(canvas.shownWidth * 2) && canvas.height === Math.round(canvas.shownHeight * 2),
    `the canvas has the dense screen's pixels (${canvas.width} x ${canvas.height} shown at ${canvas.shownWidth} x ${canvas.shownHeight})`);
  check(JSON.stringify(state.stack) === JSON.stringify(["PlayerSelectionPanel"]), `a tap opened the player choice (stack ${JSON.stringify(state.stack)})`);
  const shot = readPng(path.join(dir, "page.png"));
  const at = (x, y) => Array.from(shot.rgba.subarray((y * shot.width + x) * 4, (y * shot.width + x) * 4 + 3));
  const black = (p) => p.every((v) => v < 8);
  check(shot.width === 824 && shot.height === 1830 && [[412, 4], [412, 1825], [4, 915], [819, 915]].every(([x, y]) => !black(at(x, y))),
    "the canvas fills the phone's screen, without bars");
}

// The canvas fills the page whatever its shape, and the board lays itself out for it: a tall
// phone (412 x 915) and one held sideways (915 x 412), at two pixels a point. In the sideways
// page the board is as tall as the screen, with the seats' dice beside it.
function fillsThePage(port) {
  const shapes = [{ name: "tall", width: 412, height: 915 }, { name: "sideways", width: 915, height: 412 }];
  for (const shape of shapes) {
    const dir = path.join(outDir, `page-${shape.name}`);
    const viewport = { width: shape.width, height: shape.height, scale: 2, mobile: true };
    const url = `http://127.0.0.1:${port}/play/?seed=${seed}&server=off&script=${encodeURIComponent(scripts.board)}`;
    const run = spawnSync("node", [path.join(here, "page_driver.js"), url, dir, "90000", JSON.stringify({ viewport })], { stdio: "inherit" });
    check(run.status === 0, `the board script ran in a ${shape.width} x ${shape.height} page`);
    if (run.status !== 0) continue;
    const canvas = JSON.parse(fs.readFileSync(path.join(dir, "status.json"), "utf8")).canvas || {};
    check(Math.round(canvas.shownWidth) === shape.width && Math.round(canvas.shownHeight) === shape.height &&
      canvas.width === 2 * shape.width && canvas.height === 2 * shape.height,
      `the canvas fills the ${shape.width} x ${shape.height} page (${canvas.width} x ${canvas.height} shown at ${canvas.shownWidth} x ${canvas.shownHeight})`);
    const shot = readPng(path.join(dir, "page.png"));
    const at = (x, y) => Array.from(shot.rgba.subarray((y * shot.width + x) * 4, (y * shot.width + x) * 4 + 3));
    const black = (p) => p.every((v) => v < 8);
    const w = shot.width, h = shot.height;
    check(w === 2 * shape.width && h === 2 * shape.height && [[w >> 1, 4], [w >> 1, h - 5], [4, h >> 1], [w - 5, h >> 1]].every(([x, y]) => !black(at(x, y))),
      `the ${shape.width} x ${shape.height} page shows no bars`);
    if (shape.width > shape.height) {
      // Down a line through the board's right half (clear of the banner at the top centre), its
      // dark frame comes first near the top of the screen and last near its bottom.
      const dark = (p) => p[0] < 90 && p[1] < 100 && p[2] < 110;
      const x = Math.round(w / 2 + 0.33 * h);
      let top = -1, bottom = -1;
      for (let y = 0; y < h; ++y) if (dark(at(x, y)) && !black(at(x, y))) { if (top < 0) top = y; bottom = y; }
      check(top >= 0 && bottom - top > 0.85 * h, `the sideways board is as tall as the screen (frame from ${top} to ${bottom} of ${h})`);
    }
  }
}

function startServer(root, tag) {
  const portFile = path.join(work, `${tag}.port`);
  const server = spawn(serverBin, ["--listen", "127.0.0.1:0", "--port-file", portFile, "--db", path.join(work, `${tag}.db`),
    "--web-root", root, "--password-hash", "minimal", "--log-level", "warn"], { stdio: "inherit" });
  return { server, port: waitForFile(portFile, 20000) };
}

// The room and web clients over the browser's WebSocket and fetch: the probe page (built beside
// the game's) puts two clients in one room and passes an event between them.
async function netProbe() {
  const { server, port } = startServer(path.join(webDir, "..", "probe"), "probe");
  try {
    const dir = path.join(outDir, "net-probe");
    const run = spawnSync("node", [path.join(here, "page_driver.js"), `http://127.0.0.1:${await port}/play/`, dir, "60000",
      JSON.stringify({ waitFor: "netProbe" })], { stdio: "inherit" });
    const status = run.status === 0 ? JSON.parse(fs.readFileSync(path.join(dir, "status.json"), "utf8")) : {};
    check(status.netProbe === 0, "the browser's room and web clients talk to the server");
    if (status.netProbe !== 0 && fs.existsSync(path.join(dir, "console.txt"))) console.log(fs.readFileSync(path.join(dir, "console.txt"), "utf8"));
  } finally {
    server.kill("SIGTERM");
  }
}

// The data folder lives in the browser's storage: a second visit in the same browser finds the
// device id the first one made.
function keepsItsStorage(port) {
  const profile = fs.mkdtempSync(path.join(work, "profile-"));
  const ids = [1, 2].map((visit) => {
    const dir = path.join(outDir, `page-visit-${visit}`);
    const run = spawnSync("node", [path.join(here, "page_driver.js"), `http://127.0.0.1:${port}/play/`, dir, "60000",
      JSON.stringify({ profile, readFile: "/data/device-id" })], { stdio: "inherit" });
    return run.status === 0 ? fs.readFileSync(path.join(dir, "file.txt"), "utf8").trim() : `visit ${visit} failed`;
  });
  check(/^[0-9a-f]{32}$/.test(ids[0]) && ids[0] === ids[1], `the second visit keeps the first one's device id (${ids.join(" / ")})`);
}

// Sound: the page's audio waits for the player's first gesture, as browsers ask, and then the
// game's own clips reach WebAudio. On the board a press of the space key is that gesture and a
// roll, whose throw must make the buffers SDL fills for WebAudio non-silent.
function soundAfterAGesture(port) {
  const dir = path.join(outDir, "page-sound");
  const url = `http://127.0.0.1:${port}/play/?seed=${seed}&server=off&script=${encodeURIComponent(scripts.board)}`;
  const run = spawnSync("node", [path.join(here, "page_driver.js"), url, dir, "90000", JSON.stringify({ audio: true })], { stdio: "inherit" });
  const audio = run.status === 0 ? JSON.parse(fs.readFileSync(path.join(dir, "status.json"), "utf8")).audio || {} : {};
  console.log(`sound: WebAudio ${audio.before} before the gesture, ${audio.after} after it, loudest sample ${audio.peak}`);
  check(audio.before === "suspended" && audio.after === "running", "the page's audio starts at the player's first gesture");
  check(audio.hooked === true && audio.peak > 0.01, "the die's throw reaches WebAudio");
}

// Without a script the page plays as a player's would: it reaches the room service of the
// server that served it.
function joinsItsServer(port) {
  const dir = path.join(outDir, "page-online");
  const run = spawnSync("node", [path.join(here, "page_driver.js"), `http://127.0.0.1:${port}/play/`, dir, "60000",
    JSON.stringify({ waitState: ["room.connected", true] })], { stdio: "inherit" });
  const status = run.status === 0 ? JSON.parse(fs.readFileSync(path.join(dir, "status.json"), "utf8")) : {};
  check(status.stateReached === true, "the page is connected to the rooms of the server that served it");
}

async function main() {
  await netProbe();
  const portFile = path.join(work, "port");
  const server = spawn(serverBin, ["--listen", "127.0.0.1:0", "--port-file", portFile, "--db", path.join(work, "server.db"),
    "--web-root", webDir, "--password-hash", "minimal", "--log-level", "warn"], { stdio: "inherit" });
  try {
    const port = await waitForFile(portFile, 20000);
    for (const name of ["menu", "board"]) {
      const page = inPage(port, name);
      const desktop = inWindow(name);
      if (!fs.existsSync(page) || !fs.existsSync(desktop)) {
        check(false, `both screenshots of the ${name} exist`);
        continue;
      }
      const a = readPng(page), b = readPng(desktop);
      check(a.width * 16 === a.height * 9, `the page shows the portrait canvas (${a.width} x ${a.height})`);
      const { meanDifference, farShare } = compare(a, b);
      console.log(`${name}: page ${a.width}x${a.height}, window ${b.width}x${b.height}, mean difference ${meanDifference.toFixed(2)}, cells far apart ${(100 * farShare).toFixed(2)} %`);
      // The same layout: a few cells differ where the texts differ (the device's player name).
      check(meanDifference < 4 && farShare < 0.02, `the page's ${name} matches the desktop window's`);
    }
    phoneTap(port);
    fillsThePage(port);
    keepsItsStorage(port);
    soundAfterAGesture(port);
    joinsItsServer(port);
  } finally {
    server.kill("SIGTERM");
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (failures.length) {
    console.log(`${failures.length} check(s) failed; screenshots in ${outDir}`);
    process.exit(1);
  }
}
main().catch((e) => { console.error(e.message); process.exit(1); });
