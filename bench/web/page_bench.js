// page_bench.js SERVER WEB_DIR: the browser build's figures, on loopback in headless chromium.
// Prints the page's files (raw and gzip -9), the time from opening the page to its first drawn
// frame and to the menu (the splash screen shows for its 2 s in between), and the board's frame
// time with every frame drawn. Median of five loads, each in a fresh browser profile.
"use strict";
const { spawn, spawnSync } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const zlib = require("zlib");

const [serverBin, webDir] = process.argv.slice(2);
const driver = path.join(__dirname, "..", "..", "tests", "web", "page_driver.js");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "pondra-web-bench-"));
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function sizes() {
  let raw = 0, packed = 0;
  for (const name of ["pondra-ludo.wasm", "pondra-ludo.data", "pondra-ludo.js", "index.html"]) {
    const bytes = fs.readFileSync(path.join(webDir, name));
    const gz = zlib.gzipSync(bytes, { level: 9 }).length;
    raw += bytes.length;
    packed += gz;
    console.log(`${name.padEnd(18)} ${(bytes.length / 1024).toFixed(0).padStart(6)} KiB   gzip ${(gz / 1024).toFixed(0).padStart(6)} KiB`);
  }
  console.log(`${"together".padEnd(18)} ${(raw / 1048576).toFixed(2).padStart(6)} MiB   gzip ${(packed / 1048576).toFixed(2).padStart(6)} MiB`);
}

function load(port, query, options, tag) {
  const dir = path.join(work, tag);
  const run = spawnSync("node", [driver, `http://127.0.0.1:${port}/play/${query}`, dir, "60000", JSON.stringify(options)], { stdio: "inherit" });
  if (run.status !== 0) throw new Error(`the page did not load (${tag})`);
  return dir;
}

async function main() {
  sizes();
  const portFile = path.join(work, "port");
  const server = spawn(serverBin, ["--listen", "127.0.0.1:0", "--port-file", portFile, "--db", path.join(work, "db"),
    "--web-root", webDir, "--log-level", "warn"], { stdio: "inherit" });
  try {
    const deadline = Date.now() + 20000;
    while (!(fs.existsSync(portFile) && fs.readFileSync(portFile, "utf8").trim()) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    const port = fs.readFileSync(portFile, "utf8").trim();
    const first = [], menu = [];
    for (let i = 0; i < 5; ++i) {
      const status = JSON.parse(fs.readFileSync(path.join(load(port, "", { waitScene: "Game Screen" }, `load-${i}`), "status.json"), "utf8"));
      first.push(status.firstFrameMs);
      menu.push(status.sceneShownMs);
    }
    console.log(`page opened to first drawn frame: median ${median(first)} ms (${first.join(", ")})`);
    console.log(`page opened to the menu drawn:    median ${median(menu)} ms (${menu.join(", ")})`);
    const script = encodeURIComponent(fs.readFileSync(path.join(__dirname, "..", "..", "tests", "web", "to_board.script"), "utf8"));
    const board = load(port, `?bench=1&seed=7&script=${script}`, { measureMs: 5000 }, "board");
    const frames = JSON.parse(fs.readFileSync(path.join(board, "frames.json"), "utf8"));
    console.log(`board, every frame drawn: ${frames.frames} frames in 5 s, mean ${frames.meanMs.toFixed(2)} ms, worst ${frames.worstMs.toFixed(2)} ms of the page's work per frame`);
  } finally {
    server.kill("SIGTERM");
    fs.rmSync(work, { recursive: true, force: true });
  }
}
main().catch((e) => { console.error(e.message); process.exit(1); });
