// app_test.js SERVER WEB_DIR CMAKE STAMP_SCRIPT WORKER_TEMPLATE OUT_DIR: the page as a phone's app,
// in Debian's headless chromium. pondra-server serves a copy of WEB_DIR on an ephemeral loopback
// port; one browser profile goes through:
//   a first visit over a throttled network (4 Mbit/s, 40 ms): the loading bar rises with the
//     bytes, to the sizes the build wrote; then the manifest (fields, icons of their sizes) and
//     the service worker, registered, active and holding every file of the build;
//   a rebuilt page (the copy changed and stamped again): the next visit installs its version,
//     the one after shows the new page, and the old version's cache is gone;
//   the network cut and the server stopped: a reload still reaches the menu, plays a match
//     against the computer, and an online entry says "No Internet Connection".
"use strict";
const { spawn, spawnSync } = require("child_process");
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const { openBrowser, pause } = require("./devtools.js");

const [serverBin, webDir, cmakeBin, stampScript, workerTemplate, outDir] = process.argv.slice(2);
fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), "pondra-app-test-"));
const site = path.join(work, "play");
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); console.log(`${ok ? "ok  " : "FAIL"} ${what}`); };

// Polls `probe` (an expression in the page) every 100 ms until `done(value)`; the last value.
async function pollPage(evaluate, probe, done, ms) {
  const deadline = Date.now() + ms;
  let value;
  while (Date.now() < deadline) {
    value = await evaluate(probe).catch(() => undefined);
    if (done(value)) return value;
    await pause(100);
  }
  return value;
}

function headersOf(port, name) {
  return new Promise((resolve, reject) => {
    http.get({ host: "127.0.0.1", port, path: `/play/${name}` }, (res) => { res.resume(); resolve({ status: res.statusCode, ...res.headers }); })
      .on("error", reject);
  });
}

function stamp() {
  const run = spawnSync(cmakeBin, [`-DPAGE_DIR=${site}`, `-DWORKER_TEMPLATE=${workerTemplate}`, "-P", stampScript], { encoding: "utf8" });
  if (run.status !== 0) throw new Error(`stamping the page failed: ${run.stderr}`);
}

const pageFiles = () => JSON.parse(fs.readFileSync(path.join(site, "page-files.json"), "utf8"));
// The end of the page's console script; a page loaded without the game (the browser's own
// error page, when nothing served it) ends the wait at once.
const finished = `window.pondraStatus ? ("script" in window.pondraStatus) && window.pondraStatus.script
  : document.readyState === "complete" && location.href.startsWith("chrome-error") ? "the browser's error page" : false`;
const scriptUrl = (port, query, script) => `http://127.0.0.1:${port}/play/?${query}&script=${encodeURIComponent(script)}`;
const menuScript = "wait 2\nexpect scene \"Game Screen\"\nexpect stack []\n";

async function firstVisit(browser, port) {
  const { send, evaluate } = browser;
  // About 4 s for the 2 MB the server sends: many readings of the bar even on a loaded machine.
  await send("Network.emulateNetworkConditions", { offline: false, latency: 40, downloadThroughput: 4e6 / 8, uploadThroughput: 2e6 / 8 });
  await send("Page.navigate", { url: `http://127.0.0.1:${port}/play/?server=off` });
  // The bar's value, read as the bytes arrive, until the game's first frame takes its place.
  const readings = [];
  let shot = false;
  const deadline = Date.now() + 90000;
  while (Date.now() < deadline) {
    const reading = await evaluate(`(() => { const bar = document.getElementById("load-bar");
      return { bar: bar ? [bar.value, bar.max] : null, text: bar ? document.getElementById("load-text").textContent : "",
               first: !!(window.pondraStatus && window.pondraStatus.firstFrameMs) }; })()`).catch(() => null);
    if (reading && reading.first) break;
    if (reading && reading.bar) {
      readings.push(reading.bar);
      if (!shot && reading.bar[0] > reading.bar[1] * 0.3) {  // the loading page as a player sees it
        const picture = await send("Page.captureScreenshot", { format: "png" });
        fs.writeFileSync(path.join(outDir, "loading.png"), Buffer.from(picture.data, "base64"));
        console.log(`loading: ${reading.text}`);
        shot = true;
      }
    }
    await pause(100);
  }
  await send("Network.emulateNetworkConditions", { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  const sizes = pageFiles().sizes;
  const total = sizes["pondra-ludo.wasm"] + sizes["pondra-ludo.data"];
  const values = readings.filter(([, max]) => max === total).map(([value]) => value);
  const rising = values.filter((v, i) => v > 0 && v < total && (i === 0 || v > values[i - 1]));
  console.log(`the bar read ${readings.length} times: ${[...new Set(values)].slice(0, 12).join(", ")} ... of ${total}`);
  check(rising.length >= 2, "the loading bar rises with the bytes loaded, to the size of the game's files");
  const status = await pollPage(evaluate, "window.pondraStatus", (s) => s && s.firstFrameMs, 60000);
  check(status && status.loadedBytes === total && !status.loadFailed, `every byte arrived (${status && status.loadedBytes} of ${total})`);
}

async function manifestAndWorker(browser, port) {
  const { send, evaluate } = browser;
  const manifest = await send("Page.getAppManifest", {});
  check(manifest.url.endsWith("/play/manifest.webmanifest") && manifest.errors.length === 0,
    `the page links a manifest the browser reads without errors (${JSON.stringify(manifest.errors)})`);
  const data = JSON.parse(manifest.data || "{}");
  check(data.name === "Pondra Ludo" && data.display === "standalone" && data.orientation === "any" && data.start_url === "./",
    "the manifest names the game and opens it standalone, portrait or landscape");
  const icons = await evaluate(`Promise.all(${JSON.stringify(data.icons || [])}.map(async (icon) => {
    const response = await fetch(new URL(icon.src, ${JSON.stringify(manifest.url)}));
    const picture = await createImageBitmap(await response.blob());
    return { ...icon, status: response.status, got: picture.width + "x" + picture.height };
  }))`);
  const wanted = ["192x192 any", "512x512 any", "192x192 maskable", "512x512 maskable"];
  const have = icons.filter((i) => i.status === 200 && i.got === i.sizes && i.type === "image/png").map((i) => `${i.sizes} ${i.purpose}`);
  check(wanted.every((w) => have.includes(w)), `the icons a phone asks for are there at their sizes (${have.join(", ")})`);
  for (const [name, type] of [["manifest.webmanifest", "application/manifest+json"], ["service-worker.js", "text/javascript; charset=utf-8"], ["icons/icon-192.png", "image/png"]]) {
    const h = await headersOf(port, name);
    check(h.status === 200 && h["content-type"] === type && h["cache-control"] === "no-cache", `the server sends ${name} as ${type}, asked again each visit`);
  }

  const worker = await pollPage(evaluate, `navigator.serviceWorker.getRegistration().then((r) => r && r.active ? { state: r.active.state,
      script: r.active.scriptURL, controlled: !!navigator.serviceWorker.controller } : null)`,
    (w) => w && w.state === "activated" && w.controlled, 60000);
  check(worker && worker.state === "activated" && worker.script.endsWith("/play/service-worker.js") && worker.controlled,
    `the service worker is registered, active and in charge of the page (${JSON.stringify(worker)})`);
  const kept = await keptFiles(evaluate);
  const names = Object.keys(pageFiles().sizes).concat("page-files.json").sort();
  check(JSON.stringify(kept) === JSON.stringify({ [`pondra-ludo-${pageFiles().version}`]: names }),
    `the worker keeps every file of this build under its version (${JSON.stringify(kept)})`);
  const installable = await send("Page.getInstallabilityErrors", {});
  check(installable.installabilityErrors.length === 0,
    `the browser offers the page for the home screen (${JSON.stringify(installable.installabilityErrors.map((e) => e.errorId))})`);
}

// The page's caches: name -> the files kept in it, by their names inside the page's folder.
const keptFiles = (evaluate) => evaluate(`(async () => {
  const all = {};
  for (const name of await caches.keys())
    all[name] = (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname.replace("/play/", "")).sort();
  return all; })()`);

async function rebuilt(browser, port) {
  const { send, evaluate } = browser;
  const before = pageFiles().version;
  const page = path.join(site, "index.html");
  fs.writeFileSync(page, fs.readFileSync(page, "utf8").replace("<head>", "<head><meta name=\"rebuilt\" content=\"yes\">"));
  stamp();
  const after = pageFiles().version;
  check(after !== before, `a changed page is a new version (${before} -> ${after})`);
  // This visit finds the new worker; it keeps the new build and takes over.
  await send("Page.navigate", { url: `http://127.0.0.1:${port}/play/?server=off` });
  const kept = await pollPage(evaluate, `caches.keys()`, (k) => Array.isArray(k) && k.length === 1 && k[0] === `pondra-ludo-${after}`, 60000);
  check(JSON.stringify(kept) === JSON.stringify([`pondra-ludo-${after}`]), `the next visit keeps the new version in place of the old (${JSON.stringify(kept)})`);
  await send("Page.navigate", { url: `http://127.0.0.1:${port}/play/?server=off` });
  const shown = await pollPage(evaluate, `window.pondraStatus && window.pondraStatus.firstFrameMs ? { version: window.pondraStatus.version,
      marked: !!document.querySelector("meta[name=rebuilt]") } : null`, (s) => s, 60000);
  check(shown && shown.version === after && shown.marked, `the visit after shows the rebuilt page (${JSON.stringify(shown)})`);
}

async function offline(browser, port, server) {
  const { send, evaluate } = browser;
  await new Promise((done) => { server.on("exit", done); server.kill("SIGTERM"); });
  await send("Network.emulateNetworkConditions", { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  const board = fs.readFileSync(path.join(__dirname, "to_board.script"), "utf8");
  await send("Page.navigate", { url: scriptUrl(port, "server=off&seed=7", board) });
  const played = await pollPage(evaluate, finished, (s) => s !== undefined && s !== false, 90000);
  const printed = async () => evaluate("document.getElementById('console').textContent").catch(() => "");
  check(played === 0, `with no network and no server the page reaches the menu and plays against the computer (script ${played})`);
  if (played !== 0) console.log(await printed());
  const picture = await send("Page.captureScreenshot", { format: "png" });
  fs.writeFileSync(path.join(outDir, "offline-board.png"), Buffer.from(picture.data, "base64"));
  // Online play asks the server that served the page, which is away.
  const online = `${menuScript}press Canvas/MainMenu/PlayOnline\nframes 2\nexpect log.toasts ["No Internet Connection"]\nexpect stack []\n`;
  await send("Page.navigate", { url: scriptUrl(port, "seed=7", online) });
  const told = await pollPage(evaluate, finished, (s) => s !== undefined && s !== false, 90000);
  check(told === 0, `offline, an online entry says "No Internet Connection" (script ${told})`);
  if (told !== 0) console.log(await printed());
}

async function main() {
  fs.cpSync(webDir, site, { recursive: true });
  const portFile = path.join(work, "port");
  const server = spawn(serverBin, ["--listen", "127.0.0.1:0", "--port-file", portFile, "--db", path.join(work, "server.db"),
    "--web-root", site, "--password-hash", "minimal", "--log-level", "warn"], { stdio: "inherit" });
  const browser = await openBrowser({ extraFlags: [] });
  try {
    const port = await (async () => {
      const deadline = Date.now() + 20000;
      while (Date.now() < deadline) {
        if (fs.existsSync(portFile) && fs.readFileSync(portFile, "utf8").trim()) return fs.readFileSync(portFile, "utf8").trim();
        await pause(50);
      }
      throw new Error("the server did not start");
    })();
    for (const domain of ["Page", "Runtime", "Network"]) await browser.send(`${domain}.enable`, {});
    await firstVisit(browser, port);
    await manifestAndWorker(browser, port);
    await rebuilt(browser, port);
    await offline(browser, port, server);
  } finally {
    server.kill("SIGTERM");
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (failures.length) {
    console.log(`${failures.length} check(s) failed; pictures in ${outDir}`);
    process.exit(1);
  }
}
const watchdog = setTimeout(() => { console.error("the test did not finish in time"); process.exit(1); }, 280000);
main().then(() => clearTimeout(watchdog), (e) => { console.error(e.stack || e.message); process.exit(1); });
