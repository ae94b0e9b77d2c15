// One headless chromium (Debian's), driven over its DevTools pipe: a fresh profile unless one is
// given, one page target attached. Used by the page driver, the room test and the benchmark.
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

// openBrowser({profile, extraFlags}) -> {send(method, params), evaluate(expression), pageErrors, close()}.
// `send` and `evaluate` act on the page target; evaluate returns the expression's value
// (promises awaited).
async function openBrowser(options = {}) {
  const profile = options.profile || fs.mkdtempSync(path.join(os.tmpdir(), "pondra-chromium-"));
  const flags = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--remote-debugging-pipe", `--user-data-dir=${profile}`, "--window-size=720,1280", ...(options.extraFlags || []), "about:blank"];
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
  const sendTo = (sessionId, method, params = {}) => {
    const id = nextId++;
    browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + "\0");
    return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
  };

  const { targetInfos } = await sendTo(undefined, "Target.getTargets");
  const page = targetInfos.find((t) => t.type === "page");
  const { sessionId } = await sendTo(undefined, "Target.attachToTarget", { targetId: page.targetId, flatten: true });
  const send = (method, params) => sendTo(sessionId, method, params);
  const evaluate = async (expression) => {
    const reply = await send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (reply.exceptionDetails) throw new Error(reply.exceptionDetails.exception ? reply.exceptionDetails.exception.description : reply.exceptionDetails.text);
    return reply.result.value;
  };

  // Closes the browser and, unless the profile was given to keep, removes it.
  const close = () => new Promise((done) => {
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
      done();
    });
    sendTo(undefined, "Browser.close").catch(() => {});
    setTimeout(() => browser.kill("SIGKILL"), 5000).unref();
  });
  return { send, evaluate, pageErrors, close };
}

// The game's state in the page, as the console's `print` writes it (null before the game runs).
async function pageState(evaluate, nodes = "Nothing") {
  const text = await evaluate(`window.Module && Module.ccall ? Module.ccall('pondra_state', 'string', ['string'], [${JSON.stringify(nodes)}]) : "null"`);
  return JSON.parse(text);
}

// The value at a dotted key of a state, as the console's `expect` reads it.
function lookup(state, key) {
  let v = state;
  for (const part of key.split(".")) v = v == null ? undefined : v[part];
  return v === undefined ? null : v;
}

module.exports = { openBrowser, pageState, lookup, pause };
