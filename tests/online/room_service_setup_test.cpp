/*
 * Checks how a server text becomes a rooms address, and when a RoomServiceRun hosts its own
 * server, shares one already listening, points elsewhere or is switched off.
 */
#include <gtest/gtest.h>

#include "app/room_service_setup.h"
#include "platform/core/log.h"
#include "temp_folder.h"

namespace pondra::test {
namespace {

TEST(RoomServiceSetup, ServerAddressesReadAsTheRoomsAddress) {
  struct Case {
    const char* server;
    const char* rooms;
  } cases[] = {
      {"192.168.1.20:7350", "ws://192.168.1.20:7350/rooms"},
      {"ws://example.net:7350", "ws://example.net:7350/rooms"},
      {"ws://example.net:7350/rooms", "ws://example.net:7350/rooms"},
      {"http://127.0.0.1:8000", "ws://127.0.0.1:8000/rooms"},
      {"example.net", "ws://example.net:7350/rooms"},  // a bare host: pondra-server's port
      {"wss://example.net:443", ""},
      {"", ""},
  };
  // An empty expected value means the text yields no rooms address, as with the wss scheme.
  for (const auto& c : cases) EXPECT_EQ(RoomServiceRun::RoomsUrlFor(c.server), c.rooms) << c.server;
}

TEST(RoomServiceSetup, TheGamesOwnServerStartsOrUsesTheOneAlreadyListeningThere) {
  SetStderrLevel(LogLevel::Error);
  // Declared before the services, so the folders are destroyed after them and outlive the database
  // kept inside.
  TempFolder first, second;
  RoomServiceRun running("", first.Path(), 0);
  ASSERT_TRUE(running.Embedded());
  const std::string url = running.Settings().url;
  ASSERT_EQ(url.rfind("ws://127.0.0.1:", 0), 0u) << url;
  EXPECT_TRUE(std::filesystem::exists(first.Path() / "pondra-server.db"));
  const auto port = static_cast<std::uint16_t>(std::stoi(url.substr(15, url.find('/', 15) - 15)));

  // `running` must still be alive here, since its listening port is what makes this one join.
  RoomServiceRun joining("", second.Path(), port);  // a second game on the same machine
  EXPECT_FALSE(joining.Embedded());
  EXPECT_EQ(joining.Settings().url, url);

  RoomServiceRun remote("10.0.0.5:7350", second.Path(), port);
  EXPECT_FALSE(remote.Embedded());
  EXPECT_EQ(remote.Settings().url, "ws://10.0.0.5:7350/rooms");
  RoomServiceRun off("off", second.Path(), port);
  EXPECT_FALSE(off.Enabled());
}

}  // namespace
}  // namespace pondra::test
