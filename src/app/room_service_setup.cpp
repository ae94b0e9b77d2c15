#include "app/room_service_setup.h"

#ifdef __EMSCRIPTEN__
namespace pondra::server {
// The page runs no server of its own: it plays against the server that served it (its --server
// is always given). This empty type only lets the member that never holds one be destroyed.
class EmbeddedServer {
 public:
  void Stop() {}
};
}  // namespace pondra::server
#else
#include "embedded_server.h"
#endif
#include "platform/core/log.h"
#include "platform/net/url.h"

namespace pondra {

std::string RoomServiceRun::RoomsUrlFor(const std::string& server) {
  std::string text = server;
  if (text.find("://") == std::string::npos) {
    if (text.find(':') == std::string::npos && !text.empty()) text += ":7350";  // pondra-server's own port
    text = "ws://" + text;
  }
  if (text.rfind("http://", 0) == 0) text = "ws://" + text.substr(7);
  auto url = net::ParseUrl(text);
  if (!url || url->scheme != "ws" || url->host.empty() || url->port == 0) return {};
  const std::string target = url->target == "/" ? "/rooms" : url->target;
  return "ws://" + url->host + ":" + std::to_string(url->port) + target;
}

RoomServiceRun::RoomServiceRun(const std::string& server, const std::filesystem::path& dataFolder, std::uint16_t embeddedPort,
                               bool fastClients) {
  if (server == "off") {
    LogInfo("--server off: online play is off");
    return;
  }
  if (!server.empty()) {
    settings_.url = RoomsUrlFor(server);
    if (settings_.url.empty())
      LogError("--server '" + server + "' is not a server address (ws://host:port, host:port or off); online play is off");
    else
      LogInfo("room service: " + settings_.url);
    return;
  }
#ifdef __EMSCRIPTEN__
  (void)dataFolder, (void)embeddedPort, (void)fastClients;
  LogInfo("no room service given; online play is off");
#else
  server::ServerSettings s;
  s.listen_address = "127.0.0.1";
  s.port = embeddedPort;
  s.db_path = ((dataFolder.empty() ? std::filesystem::temp_directory_path() : dataFolder) / "pondra-server.db").string();
  s.threads = 2;
  if (fastClients) s.connections.messages_per_second = 1e9;
  embedded_ = std::make_unique<server::EmbeddedServer>(s);
  std::string error;
  switch (embedded_->Start(&error)) {
    case server::StartResult::Started:
      settings_.url = embedded_->RoomsUrl();
      LogInfo("room service: the game's own server at " + settings_.url);
      break;
    case server::StartResult::AddressInUse:
      // Another game (or a pondra-server) on this machine serves there already: join its rooms.
      embedded_.reset();
      settings_.url = "ws://127.0.0.1:" + std::to_string(embeddedPort) + "/rooms";
      LogInfo("room service: the server already listening at " + settings_.url);
      break;
    default:
      LogError("the game's own server did not start (" + error + "); online play is off");
      embedded_.reset();
      break;
  }
#endif
}

RoomServiceRun::~RoomServiceRun() = default;

void RoomServiceRun::StopEmbedded() {
  if (embedded_) embedded_->Stop();
}

}  // namespace pondra
