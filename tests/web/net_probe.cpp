// The room and web clients in a browser: built by the browser build only (web/page.cmake), run
// in the probe page (net_probe.html) that pondra-server serves. Two clients meet in a named room
// over the browser's WebSocket and one's event reaches the other; the web client reads the
// server's config over fetch and sees a missing path as a 404 answer. The page's status
// `netProbe` is 0 when every step held, else 1, with the failed step printed.
#include <emscripten.h>

#include <iostream>
#include <memory>
#include <string>

#include "http_client.h"
#include "net_loop.h"
#include "room_client.h"

namespace {

using namespace pondra::net;

// The callbacks only record what arrived; Tick reads these fields on a later frame and decides
// what follows. An event code fits in a uint8_t, so -1 can only mean that none has come yet.
struct Seat : RoomListener {
  bool connected = false, joined = false, entered = false;
  int eventCode = -1;
  int eventValue = 0;
  std::string failure;
  void OnConnectedToMaster() override { connected = true; }
  void OnConnectFailed(const std::string& reason) override { failure = "connect failed: " + reason; }
  void OnJoinedRoom() override { joined = true; }
  void OnCreateRoomFailed(int code, const std::string& m) override { failure = "create: " + std::to_string(code) + " " + m; }
  void OnJoinRoomFailed(int code, const std::string& m) override { failure = "join: " + std::to_string(code) + " " + m; }
  void OnPlayerEntered(const MemberInfo&) override { entered = true; }
  void OnEvent(uint8_t code, const Table& data, int) override {
    eventCode = code;
    // An event without an int32_t "square" leaves eventValue at 0, which step 5 reports as a
    // mismatch with 17.
    if (const auto* v = Find<int32_t>(data, "square")) eventValue = *v;
  }
};

// The clients hold on to the loop given to them here, so it is declared first: built before them
// and destroyed after them.
struct Probe {
  NetLoop loop;
  HttpClient http{loop};
  RoomClient host{loop}, guest{loop};
  Seat hostSeat, guestSeat;
  HttpResult config, missing;
  bool configDone = false, missingDone = false;
  int step = 0;
  double deadline = 0;
  std::string origin, rooms;
};

Probe* probe = nullptr;

void Report(int status, const std::string& what) {
  std::cout << "net probe: " << what << "\n";
  MAIN_THREAD_EM_ASM({ Module.onGameStatus("netProbe", $0); }, status);
  emscripten_cancel_main_loop();
}

void Tick() {
  Probe& p = *probe;
  p.loop.Poll();
  if (emscripten_get_now() > p.deadline) return Report(1, "timed out at step " + std::to_string(p.step));
  for (Seat* s : {&p.hostSeat, &p.guestSeat})
    if (!s->failure.empty()) return Report(1, s->failure);
  switch (p.step) {
    case 0:
      p.http.Request("GET", p.origin + "/config.json", "", {}, [&](HttpResult r) { p.config = r, p.configDone = true; });
      p.http.Request("GET", p.origin + "/no-such-path", "", {}, [&](HttpResult r) { p.missing = r, p.missingDone = true; });
      p.step = 1;
      break;
    case 1:
      if (!p.configDone || !p.missingDone) break;
      if (!p.config.Ok() || p.config.content_type != "application/json" || p.config.body.find("Version") == std::string::npos)
        return Report(1, "config.json: " + std::to_string(p.config.status) + " " + p.config.error + " " + p.config.body);
      if (p.missing.status != 404 || !p.missing.error.empty())
        return Report(1, "a missing path gave " + std::to_string(p.missing.status));
      std::cout << "net probe: fetch read the config and a 404\n";
      p.host.SetListener(&p.hostSeat);
      p.guest.SetListener(&p.guestSeat);
      p.host.Connect(p.rooms, "1.6", "probe-host", "Host");
      p.guest.Connect(p.rooms, "1.6", "probe-guest", "Guest");
      p.step = 2;
      break;
    case 2:
      if (!p.hostSeat.connected || !p.guestSeat.connected) break;
      p.host.CreateRoom("4711000", RoomOptions{.max_players = 2});
      p.step = 3;
      break;
    case 3:
      if (!p.hostSeat.joined) break;
      p.guest.JoinRoom("4711000");
      p.step = 4;
      break;
    case 4:
      if (!p.guestSeat.joined || !p.hostSeat.entered) break;
      std::cout << "net probe: both clients are in room 4711000\n";
      p.guest.RaiseEvent(3, Table{{"square", int32_t{17}}}, false);
      p.step = 5;
      break;
    case 5:
      if (p.hostSeat.eventCode < 0) break;
      if (p.hostSeat.eventCode != 3 || p.hostSeat.eventValue != 17)
        return Report(
            1, "the event arrived as " + std::to_string(p.hostSeat.eventCode) + " " + std::to_string(p.hostSeat.eventValue));
      p.host.Disconnect();
      p.guest.Disconnect();
      return Report(0, "the guest's event reached the host");
  }
}

}  // namespace

int main() {
  probe = new Probe;
  char origin[256] = {};
  MAIN_THREAD_EM_ASM({ stringToUTF8(location.origin, $0, $1); }, origin, sizeof origin);
  probe->origin = origin;
  // With an http origin, find gives 5 and the cut at 7 leaves the host and port.
  probe->rooms = "ws://" + probe->origin.substr(probe->origin.find("//") + 2) + "/rooms";
  // Milliseconds: 20 seconds for all steps together, not for each.
  probe->deadline = emscripten_get_now() + 20000;
  emscripten_set_main_loop(Tick, 0, 0);
  return 0;
}
