// room_test.js SERVER GAME WEB_DIR OUT_DIR: the page and the desktop game in one private room.
// pondra-server serves WEB_DIR on an ephemeral loopback port; the desktop game runs headless
// against it with its console on standard input; headless chromium opens the page from it.
// The desktop makes a room, the page joins it by the code the desktop shows, both play their
// own seats for four turns with queued dice, and then both must show the same board.
// Waits are bounded polls: the desktop's own `until`, and the page's state read between its frames.
"use strict";
const { spawn } = require("child_process");
const fs = require("fs");
const os = require("os");
const path = require("path");
const { openBrowser, pageState, lookup, pause } = require("./devtools.js");

const [serverBin, gameBin, webDir, outDir] = process.argv.slice(2);
fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
const work = fs.mkdtempSync(path.join(os.tmpdir(), "pondra-web-room-"));
const lastTurn = 5;  // turns 1 to 4 are played: the room's maker moves in the odd ones

async function poll(what, seconds, probe) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${seconds} s`);
    await pause(50);
  }
}

// The desktop game with its console on standard input: each command is followed by `print`, so
// the JSON line that comes back says the command is done and what the state is after it.
function startDesktop(url) {
  const game = spawn(gameBin, ["--headless", "--data-dir", path.join(work, "desktop"), "--server", url, "--seed", "1", "--script", "-"],
    { stdio: ["pipe", "pipe", "pipe"], env: process.env });
  const transcript = fs.createWriteStream(path.join(outDir, "desktop.txt"));
  let pending = "", said = [], waiting = null, exited = null;
  game.stdout.on("data", (chunk) => {
    pending += chunk.toString("utf8");
    let end;
    while ((end = pending.indexOf("\n")) >= 0) {
      const line = pending.slice(0, end);
      pending = pending.slice(end + 1);
      transcript.write(line.startsWith("{") ? line.slice(0, 200) + "...\n" : line + "\n");
      if (!line.startsWith("{")) {
        said.push(line);
        continue;
      }
      const done = waiting;
      waiting = null;
      if (done) done.resolve({ state: JSON.parse(line), said: said.splice(0) });
    }
  });
  game.stderr.on("data", (chunk) => transcript.write(chunk));
  game.on("exit", (code) => {
    exited = code;
    if (waiting) waiting.reject(new Error(`the desktop game ended (status ${code}): ${said.join(" | ")}`));
  });
  return {
    // Sends one command; the promise holds the state after it. A line the console writes (an
    // `until` that ran out, a refused command) fails it.
    run(line, nodes = "Nothing") {
      if (exited !== null) return Promise.reject(new Error(`the desktop game has ended (status ${exited})`));
      return new Promise((resolve, reject) => {
        waiting = {
          resolve: (r) => (r.said.length ? reject(new Error(`desktop: ${line}: ${r.said.join(" | ")}`)) : resolve(r.state)),
          reject,
        };
        game.stdin.write(`${line}\nprint ${nodes}\n`);
      });
    },
    finish() {
      game.stdin.end();
      return new Promise((resolve) => (exited !== null ? resolve(exited) : game.on("exit", resolve)));
    },
    kill() { if (exited === null) game.kill("SIGKILL"); },
  };
}

// The page's console: one line at a time through pondra_command; its waits are polls here.
function pageConsole(evaluate) {
  const state = () => pageState(evaluate);
  return {
    state,
    async run(line) {
      const until = line.match(/^until (\S+) (\S+|"[^"]*") (\d+)$/);
      if (until) {
        const want = JSON.stringify(JSON.parse(until[2]));
        return poll(`page: ${line}`, Number(until[3]), async () => JSON.stringify(lookup(await state(), until[1])) === want);
      }
      const reply = JSON.parse(await evaluate(`Module.ccall('pondra_command', 'string', ['string'], [${JSON.stringify(line)}])`));
      if (reply.status !== 0 || reply.out) throw new Error(`page: ${line}: status ${reply.status} ${reply.out}`);
    },
  };
}

// The two seats' tokens by actor number: each phone shows its own seat as Player1.
function boardByActor(state) {
  const board = {};
  for (const [actor, seat] of Object.entries(state.room.seats)) {
    const tokens = state.match.tokens[seat];
    board[actor] = Object.keys(tokens).sort().map((name) => tokens[name].index);
  }
  const moving = Object.entries(state.room.seats).find(([, seat]) => seat === state.match.PlayerTurn);
  return { board, toMove: moving ? moving[0] : null, turn: state.room.Turn };
}

async function main() {
  const portFile = path.join(work, "port");
  const server = spawn(serverBin, ["--listen", "127.0.0.1:0", "--port-file", portFile, "--db", path.join(work, "server.db"),
    "--web-root", webDir, "--password-hash", "minimal", "--log-level", "warn"], { stdio: "inherit" });
  let desktop = null, browser = null;
  try {
    const port = await poll("the server's port file", 20, async () => fs.existsSync(portFile) && fs.readFileSync(portFile, "utf8").trim());
    desktop = startDesktop(`ws://127.0.0.1:${port}/rooms`);
    for (const line of ["until login.scene.loading false 30", "press GuestLoginButton", "until scene \"Game Screen\" 30", "until room.connected true 10"])
      await desktop.run(line);

    browser = await openBrowser();
    await browser.send("Page.enable");
    await browser.send("Runtime.enable");
    await browser.send("Emulation.setDeviceMetricsOverride", { width: 720, height: 1280, deviceScaleFactor: 1, mobile: false });
    await browser.send("Page.navigate", { url: `http://127.0.0.1:${port}/play/?seed=2` });
    const page = pageConsole(browser.evaluate);
    await poll("the page's first frame", 60, () => browser.evaluate("!!(window.pondraStatus && 'firstFrame' in window.pondraStatus)").catch(() => false));
    for (const line of ["until login.scene.loading false 30", "press GuestLoginButton", "until scene \"Game Screen\" 30", "until room.connected true 10"])
      await page.run(line);

    // The desktop makes the private room and shows its code.
    await desktop.run("press Canvas/MainMenu/PlayWithFriends");
    await desktop.run("press Canvas/SelectPlayer/Content/CreateButton");
    const shown = await desktop.run("until room.client Joined 10", "Canvas/RoomCode/Content/UpdateText");
    const code = (shown.nodes["Canvas/RoomCode/Content/UpdateText"] || {}).text;
    if (!/^\w+$/.test(code || "")) throw new Error(`the desktop shows no room code (${JSON.stringify(code)})`);
    console.log(`room code ${code}`);
    // Its frames run while it waits for the match, so it takes the page's join as it comes.
    await desktop.run("dice 6 5 3");
    const desktopStarts = desktop.run("until room.IsGameRunning true 60");
    for (const line of ["press Canvas/MainMenu/PlayWithFriends", "press Canvas/SelectPlayer/Content/JoinButton",
      `type Canvas/JoinGame/Content/InputField ${code}`, "press Canvas/JoinGame/Content/YES", "dice 6 4 2", "until room.IsGameRunning true 30"])
      await page.run(line);
    await desktopStarts;

    // Each plays its own seat: the desktop in its console, the page one act between its frames.
    const desktopPlays = desktop.run(`online turns ${lastTurn} 120`);
    await poll(`the page at turn ${lastTurn}`, 120, async () => {
      if (lookup(await page.state(), "room.Turn") >= lastTurn) return true;
      await page.run("online step");
      return false;
    });
    await desktopPlays;

    // The moves of the last turn may still be walking on the phone that received them.
    let seen = null;
    await poll("the same board on both", 20, async () => {
      const a = await desktop.run("frames 1"), b = await page.state();
      if (a.room.pending !== 0 || b.room.pending !== 0) return false;
      seen = { desktop: boardByActor(a), page: boardByActor(b) };
      return JSON.stringify(seen.desktop) === JSON.stringify(seen.page);
    }).catch((e) => { throw new Error(`${e.message}: desktop ${JSON.stringify(seen && seen.desktop)}, page ${JSON.stringify(seen && seen.page)}`); });
    console.log(`both boards at turn ${seen.page.turn}: ${JSON.stringify(seen.page.board)}, actor ${seen.page.toMove} to move`);
    const actors = Object.keys(seen.page.board);
    if (actors.length !== 2 || seen.page.turn !== lastTurn || !actors.every((a) => seen.page.board[a].some((index) => index > 0)))
      throw new Error("both seats were to have brought a token out with their six");
    const shot = await browser.send("Page.captureScreenshot", { format: "png" });
    fs.writeFileSync(path.join(outDir, "page-board.png"), Buffer.from(shot.data, "base64"));
    const status = await desktop.finish();
    if (status !== 0) throw new Error(`the desktop game's console ended with status ${status}`);
    console.log("ok   the page and the desktop game played four turns in one room and show the same board");
  } finally {
    if (browser) await browser.close();
    if (desktop) desktop.kill();
    server.kill("SIGTERM");
    fs.rmSync(work, { recursive: true, force: true });
  }
}
main().catch((e) => { console.error(`FAIL ${e.message}`); process.exit(1); });
