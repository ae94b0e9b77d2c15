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
// {"audio": true} then reads the state of the page's audio (SDL's WebAudio context) before and
// after a press of the space key (the first user gesture; it rolls on a board), and the loudest
// sample SDL has handed WebAudio since: status.json's audio {before, after, hooked, peak};
// OUT_DIR/state.json after it.
// {"network": {"mbit": M, "latencyMs": L}} loads the page over a network of M Mbit/s down (half
// that up) and L ms of latency (DevTools' emulation of the page's requests).
// {"keptForOffline": true} then waits until the page's service worker is active and in charge
// (status.json's keptForOffline says whether), so the profile's next visit starts from its cache.
// status.json's canvas: the canvas's pixels, the size it is shown at (CSS pixels) and the screen's density.
// Exit status: 0 when the page reported in time, 1 otherwise (with what it printed).
"use strict";
const fs = require("fs");
const path = require("path");
const { openBrowser, pageState, lookup, pause } = require("./devtools.js");

const [url, outDir, timeoutText] = process.argv.slice(2);
const timeoutMs = Number(timeoutText || 60000);
const options = JSON.parse(process.argv[5] || "{}");
const viewport = options.viewport || { width: 720, height: 1280, scale: 1, mobile: false };
let browser = null;

async function main() {
  browser = await openBrowser({ profile: options.profile });
  const { send, evaluate, pageErrors } = browser;
  await send("Emulation.setDeviceMetricsOverride", { width: viewport.width, height: viewport.height,
    deviceScaleFactor: viewport.scale, mobile: viewport.mobile });
  if (viewport.mobile) await send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
  await send("Page.enable", {});
  await send("Runtime.enable", {});
  if (options.network) {
    const bytesPerSecond = options.network.mbit * 1e6 / 8;
    await send("Network.enable", {});
    await send("Network.emulateNetworkConditions", { offline: false, latency: options.network.latencyMs,
      downloadThroughput: bytesPerSecond, uploadThroughput: bytesPerSecond / 2 });
  }
  await send("Page.navigate", { url });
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
    const sceneOf = async () => (await pageState(evaluate).catch(() => null) || {}).scene;
    let shown = false;
    while (Date.now() < deadline && !(shown = (await sceneOf()) === options.waitScene)) await pause(20);
    await evaluate(`window.pondraStatus.sceneShownMs = ${shown ? "Math.round(performance.now())" : "null"}`);
  }
  if (reported && options.waitState) {
    const [key, value] = options.waitState;
    const read = async () => JSON.stringify(lookup(await pageState(evaluate).catch(() => null), key));
    let reached = false;
    while (Date.now() < deadline && !(reached = (await read()) === JSON.stringify(value))) await pause(50);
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
    await send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
    await pause(50);
    await send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    await pause(1000);  // the game's frames take the tap and open what it opens
    fs.writeFileSync(path.join(outDir, "state.json"), await evaluate("Module.ccall('pondra_state', 'string', ['string'], [''])"));
  }
  if (reported && options.audio) {
    const context = "(Module.SDL2 && Module.SDL2.audioContext) ? Module.SDL2.audioContext.state : 'none'";
    const before = await evaluate(context);
    // Every buffer SDL fills for WebAudio from here on adds to the loudest sample seen.
    const hooked = await evaluate(`(() => {
      const node = Module.SDL2 && Module.SDL2.audio && Module.SDL2.audio.scriptProcessorNode;
      if (!node) return false;
      const fill = node.onaudioprocess;
      window.pondraAudioPeak = 0;
      node.onaudioprocess = (e) => {
        fill(e);
        let m = window.pondraAudioPeak;
        for (const v of e.outputBuffer.getChannelData(0)) m = Math.max(m, Math.abs(v));
        window.pondraAudioPeak = m;
      };
      return true; })()`);
    // The space key: the first user gesture lets the page start its sound, and on a board it
    // rolls the die, whose throw is heard.
    const space = { key: " ", code: "Space", windowsVirtualKeyCode: 32 };
    await send("Input.dispatchKeyEvent", { type: "keyDown", text: " ", ...space });
    await send("Input.dispatchKeyEvent", { type: "keyUp", ...space });
    const soundBy = Math.min(deadline, Date.now() + 15000);
    let after = before, peak = 0;
    while (Date.now() < soundBy && (after = await evaluate(context)) !== "running") await pause(50);
    while (Date.now() < soundBy && hooked && after === "running" && !((peak = await evaluate("window.pondraAudioPeak")) > 0)) await pause(50);
    await evaluate(`window.pondraStatus.audio = ${JSON.stringify({ before, after, hooked, peak })}`);
    fs.writeFileSync(path.join(outDir, "state.json"), await evaluate("Module.ccall('pondra_state', 'string', ['string'], ['Nothing'])"));
  }
  if (reported && options.keptForOffline) {
    const active = "navigator.serviceWorker.getRegistration().then((r) => !!(r && r.active && r.active.state === 'activated' && navigator.serviceWorker.controller))";
    let kept = false;
    while (Date.now() < deadline && !(kept = await evaluate(active).catch(() => false))) await pause(100);
    await evaluate(`window.pondraStatus.keptForOffline = ${kept}`);
  }
  if (reported) {
    await evaluate(`window.pondraStatus.canvas = !(window.Module && Module.canvas) ? null : { width: Module.canvas.width, height: Module.canvas.height,
      shownWidth: Module.canvas.getBoundingClientRect().width, shownHeight: Module.canvas.getBoundingClientRect().height, density: devicePixelRatio }`);
  }
  const shot = await send("Page.captureScreenshot", { format: "png" });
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
  if (!browser) process.exit(status);
  browser.close().then(() => process.exit(status));
}
main().then(finish, (e) => { console.error(e.message); finish(1); });
