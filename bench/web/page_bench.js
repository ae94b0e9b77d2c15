// page_bench.js SERVER WEB_DIR: the browser build's figures, on loopback in headless chromium.
// Prints the page's files (raw, and the bytes pondra-server sends to a browser that takes gzip,
// and that its revalidation answers with 304), the time from opening the page to its first drawn
// frame and to the menu (the splash screen shows for its 2 s in between), on a first visit (a
// fresh browser profile) and on a visit again (the profile of the last one: its copies
// revalidated), and the board's frame time with every frame drawn. Medians of five loads.
"use strict";
const { spawn, spawnSync } = require("child_process");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");

const [serverBin, webDir] = process.argv.slice(2);
const driver = path.join(__dirname, "..", "..", "tests", "web", "page_driver.js");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "pondra-web-bench-"));
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const files = ["pondra-ludo.wasm", "pondra-ludo.data", "pondra-ludo.js", "index.html", "service-worker.js", "page-files.json",
  "manifest.webmanifest", "icons/icon-192.png", "icons/icon-512.png", "icons/maskable-192.png", "icons/maskable-512.png", "icons/apple-touch-icon.png"];
// Phones' networks, emulated by DevTools for the page's requests.
const networks = [{ mbit: 10, latencyMs: 40 }, { mbit: 1.6, latencyMs: 150 }];
const mib = (bytes) => (bytes / 1048576).toFixed(2).padStart(6);

// One GET as a browser sends it: the status, the headers and the bytes as they came (undecoded).
function get(port, name, headers) {
  return new Promise((resolve, reject) => {
    http.get({ host: "127.0.0.1", port, path: `/play/${name === "index.html" ? "" : name}`, headers }, (res) => {
      let bytes = 0;
      res.on("data", (chunk) => { bytes += chunk.length; });
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, bytes }));
    }).on("error", reject);
  });
}

async function sizes(port) {
  let raw = 0, sent = 0, wasmAndData = 0;
  for (const name of files) {
    const bytes = fs.statSync(path.join(webDir, name)).size;
    const started = Date.now();
    const first = await get(port, name, { "Accept-Encoding": "gzip, deflate, br" });
    const took = Date.now() - started;
    const again = await get(port, name, { "Accept-Encoding": "gzip, deflate, br", "If-None-Match": first.headers.etag });
    raw += bytes;
    sent += first.bytes;
    if (name.endsWith(".wasm") || name.endsWith(".data")) wasmAndData += first.bytes;
    console.log(`${name.padEnd(26)} ${mib(bytes)} MiB   sent ${mib(first.bytes)} MiB (${first.headers["content-encoding"] || "plain"}, first request ${took} ms)   again: ${again.status}, ${again.bytes} bytes`);
  }
  console.log(`${"together".padEnd(26)} ${mib(raw)} MiB   sent ${mib(sent)} MiB; .wasm and .data ${mib(wasmAndData)} MiB`);
}

function load(port, query, options, tag) {
  const dir = path.join(work, tag);
  const run = spawnSync("node", [driver, `http://127.0.0.1:${port}/play/${query}`, dir, "60000", JSON.stringify(options)], { stdio: "inherit" });
  if (run.status !== 0) throw new Error(`the page did not load (${tag})`);
  return dir;
}

async function main() {
  const portFile = path.join(work, "port");
  const server = spawn(serverBin, ["--listen", "127.0.0.1:0", "--port-file", portFile, "--db", path.join(work, "db"),
    "--web-root", webDir, "--log-level", "warn"], { stdio: "inherit" });
  try {
    const deadline = Date.now() + 20000;
    while (!(fs.existsSync(portFile) && fs.readFileSync(portFile, "utf8").trim()) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    const port = fs.readFileSync(portFile, "utf8").trim();
    await sizes(port);
    const profile = path.join(work, "profile");
    for (const visit of ["first visit", "visit again"]) {
      const first = [], menu = [];
      for (let i = 0; i < 5; ++i) {
        // Each first visit in a fresh profile; each visit again in the profile the one before kept.
        const options = { waitScene: "Game Screen", ...(visit === "visit again" ? { profile } : {}) };
        // Offline, so the splash leads to the menu (online the login scene waits for a button).
        if (visit === "visit again" && i === 0) load(port, "?server=off", options, "warm-up");
        const status = JSON.parse(fs.readFileSync(path.join(load(port, "?server=off", options, `${visit}-${i}`), "status.json"), "utf8"));
        first.push(status.firstFrameMs);
        menu.push(status.sceneShownMs);
      }
      console.log(`${visit}: page opened to first drawn frame: median ${median(first)} ms (${first.join(", ")})`);
      console.log(`${visit}: page opened to the menu drawn:    median ${median(menu)} ms (${menu.join(", ")})`);
    }
    // Over a phone's network: a first visit, and a visit again whose files the service worker
    // kept (the same profile, after a visit that installed it). Medians of three.
    for (const network of networks) {
      const tag = `${network.mbit} Mbit/s, ${network.latencyMs} ms`;
      const kept = path.join(work, `kept-${network.mbit}`);
      load(port, "?server=off", { waitScene: "Game Screen", profile: kept, keptForOffline: true }, `install-${network.mbit}`);
      for (const visit of ["first visit", "visit again, files kept"]) {
        const first = [], menu = [];
        for (let i = 0; i < 3; ++i) {
          const options = { waitScene: "Game Screen", network, ...(visit === "first visit" ? {} : { profile: kept }) };
          const status = JSON.parse(fs.readFileSync(path.join(load(port, "?server=off", options, `${tag}-${visit}-${i}`), "status.json"), "utf8"));
          first.push(status.firstFrameMs);
          menu.push(status.sceneShownMs);
        }
        console.log(`${tag}, ${visit}: first drawn frame median ${median(first)} ms (${first.join(", ")}), menu median ${median(menu)} ms (${menu.join(", ")})`);
      }
    }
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
