// page_driver.js URL OUT_DIR TIMEOUT_MS [OPTIONS_JSON]: opens URL in Debian's headless chromium (DevTools over a
// pipe, a fresh profile), waits until the page reports the end of its console script (or its
// first drawn frame when the URL has no script), then writes OUT_DIR/page.png (the 720 x 1280 viewport),
// OUT_DIR/status.json (window.pondraStatus) and OUT_DIR/console.txt (what the game printed).
// OPTIONS_JSON: {"waitFor": KEY} waits for that status in place of the script's end;
// {"viewport": {"width", "height", "scale", "mobile"}} a phone's screen in place of
// 720 x 1280; {"tap": [x, y]} then a finger taps that point of the page (CSS pixels), and
// OUT_DIR/state.json is the game's state (the console's print) a moment later.
// {"waitScene": NAME} then waits for that scene and writes when it showed (ms after the page's
// start) into status.json as sceneShownMs; {"measureMs": N} then writes OUT_DIR/frames.json, the
// page's frame times over N ms (the page's `bench` draws every frame).
// {"waitState": [KEY, VALUE]} then waits until the game's state (dotted KEY, as the console's
// `expect`) holds VALUE and writes OUT_DIR/state.json; status.json's stateReached says whether;
// {"profile": DIR} keeps the browser's profile (its storage) in DIR for the next load, and stores
// the game's data folder into it before closing; {"readFile": PATH} writes that file of the
// page's file system to OUT_DIR/file.txt.
// Exit status: 0 when the page reported in time, 1 otherwise (with what it printed).
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const [url, outDir, timeoutText] = process.argv.slice(2);
const timeoutMs = Number(timeoutText || 60000);
const options = JSON.parse(process.argv[5] || "{}");
const viewport = options.viewport || { width: 720, height: 1280, scale: 1, mobile: false };
const profile = options.profile || fs.mkdtempSync(path.join(os.tmpdir(), "pondra-chromium-"));
const flags = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  "--remote-debugging-pipe", `--user-data-dir=${profile}`, "--window-size=720,1280", "about:blank"];
if (process.getuid && process.getuid() === 0) flags.unshift("--no-sandbox");  // chromium refuses root otherwise
const browser = spawn(process.env.CHROMIUM || "chromium", flags, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
browser.stderr.on("data", () => {});  // dbus and GPU warnings of a headless machine

let nextId = 1;
const waiting = new Map();
let buffered = "";
const pageErrors = [];  // uncaught exceptions of the page, shown when it does not report
browser.stdio[4].on("data", (chunk) => {
  buffered += chunk.toString("utf8");
  let end;
  while ((end = buffered.indexOf("\0")) >= 0) {
    const message = JSON.parse(buffered.slice(0, end));
    buffered = buffered.slice(end + 1);
    if (message.method === "Runtime.exceptionThrown") {
      const d = message.params.exceptionDetails;
      pageErrors.push((d.exception && d.exception.description) || d.text);
    }
    if (message.id && waiting.has(message.id)) {
      const { resolve, reject } = waiting.get(message.id);
      waiting.delete(message.id);
      message.error ? reject(new Error(JSON.stringify(message.error))) : resolve(message.result);
    }
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + "\0");
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
}
const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
  const { targetInfos } = await send("Target.getTargets");
  const page = targetInfos.find((t) => t.type === "page");
  const { sessionId } = await send("Target.attachToTarget", { targetId: page.targetId, flatten: true });
  const evaluate = async (expression) =>
    (await send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true }, sessionId)).result.value;
  await send("Emulation.setDeviceMetricsOverride", { width: viewport.width, height: viewport.height,
    deviceScaleFactor: viewport.scale, mobile: viewport.mobile }, sessionId);
  if (viewport.mobile) await send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 }, sessionId);
  await send("Page.enable", {}, sessionId);
  await send("Runtime.enable", {}, sessionId);
  await send("Page.navigate", { url }, sessionId);
  const wanted = options.waitFor || (url.includes("script=") ? "script" : "firstFrame");
  const deadline = Date.now() + timeoutMs;
  let reported = false;
  while (Date.now() < deadline) {
    reported = await evaluate(`!!(window.pondraStatus && "${wanted}" in window.pondraStatus)`).catch(() => false);
    if (reported) break;
    await pause(100);
  }
  await pause(200);  // one more animation frame reaches the canvas
  fs.mkdirSync(outDir, { recursive: true });
  if (reported && options.waitScene) {
    const sceneOf = `JSON.parse(Module.ccall('pondra_state', 'string', ['string'], ['Nothing'])).scene`;
    let shown = false;
    while (Date.now() < deadline && !(shown = (await evaluate(sceneOf).catch(() => "")) === options.waitScene)) await pause(20);
    await evaluate(`window.pondraStatus.sceneShownMs = ${shown ? "Math.round(performance.now())" : "null"}`);
  }
  if (reported && options.waitState) {
    const [key, value] = options.waitState;
    const read = `(() => { let v = JSON.parse(Module.ccall('pondra_state', 'string', ['string'], ['Nothing']));
      for (const part of ${JSON.stringify(key)}.split('.')) v = v == null ? v : v[part];
      return JSON.stringify(v === undefined ? null : v); })()`;
    let reached = false;
    while (Date.now() < deadline && !(reached = (await evaluate(read).catch(() => "")) === JSON.stringify(value))) await pause(50);
    await evaluate(`window.pondraStatus.stateReached = ${reached}`);
    fs.writeFileSync(path.join(outDir, "state.json"), await evaluate("Module.ccall('pondra_state', 'string', ['string'], ['Nothing'])"));
  }
  if (reported && options.measureMs) {
    await evaluate("Module.ccall('pondra_frame_times', 'string', [], [])");  // from here on
    await pause(options.measureMs);
    fs.writeFileSync(path.join(outDir, "frames.json"), await evaluate("Module.ccall('pondra_frame_times', 'string', [], [])"));
  }
  if (reported && options.tap) {
    const [x, y] = options.tap;
    await send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] }, sessionId);
    await pause(50);
    await send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] }, sessionId);
    await pause(1000);  // the game's frames take the tap and open what it opens
    fs.writeFileSync(path.join(outDir, "state.json"), await evaluate("Module.ccall('pondra_state', 'string', ['string'], [''])"));
  }
  const shot = await send("Page.captureScreenshot", { format: "png" }, sessionId);
  fs.writeFileSync(path.join(outDir, "page.png"), Buffer.from(shot.data, "base64"));
  fs.writeFileSync(path.join(outDir, "status.json"), JSON.stringify(await evaluate("window.pondraStatus || null")));
  const printed = await evaluate("document.getElementById('console') ? document.getElementById('console').textContent : ''");
  fs.writeFileSync(path.join(outDir, "console.txt"), printed || "");
  if (reported && options.readFile)
    fs.writeFileSync(path.join(outDir, "file.txt"), await evaluate(`FS.readFile(${JSON.stringify(options.readFile)}, { encoding: "utf8" })`));
  if (reported && options.profile) await evaluate("new Promise((done) => FS.syncfs(false, done))");
  if (!reported) console.error(`the page did not report "${wanted}" within ${timeoutMs} ms; it printed:\n${printed}\n${pageErrors.join("\n")}`);
  return reported ? 0 : 1;
}

const watchdog = setTimeout(() => { console.error("chromium did not answer"); finish(1); }, timeoutMs + 30000);
function finish(status) {
  clearTimeout(watchdog);
  browser.on("exit", () => {
    // The browser's helpers may still be writing the profile for a moment after it exits.
    for (let attempt = 0; attempt < 20 && !options.profile; ++attempt) {
      try {
        fs.rmSync(profile, { recursive: true, force: true });
        break;
      } catch (e) {
        Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 100);
      }
    }
    process.exit(status);
  });
  send("Browser.close").catch(() => {});
  setTimeout(() => browser.kill("SIGKILL"), 5000).unref();
}
main().then(finish, (e) => { console.error(e.message); finish(1); });
