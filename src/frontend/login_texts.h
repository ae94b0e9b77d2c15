#pragma once
// What the login scene tells the player, and where the records of a room server live.
#include <string>

namespace pondra {

// The main menu's line under the player's name: on the device's very first menu, and later.
inline constexpr const char* kFirstGreeting = "Hello, let's play!";
inline constexpr const char* kLaterGreeting = "Welcome back";

// A login kind as the player sees it (the login scene's button texts), for the stored kind
// `loginType` of a record: "FB" (an account) or "Guest"; "" when the record was not read.
std::string LoginKindText(const std::string& loginType);

// The text for a refused account login: a wrong password, too many failed attempts or too many
// new accounts from the address (with the wait), a bad name, or a server that cannot be reached.
std::string LoginErrorText(int status, int retryAfterSeconds, const std::string& error);
// The text for a refused first guest login of a device: the address's limit of new guests
// (with the wait), or a server that cannot be reached.
std::string GuestClaimErrorText(int status, int retryAfterSeconds, const std::string& error);
// "The game server cannot be reached (why). Try again."
std::string CannotReachText(const std::string& why);
// A record read failed and is tried again in `retrySeconds`.
std::string RecordReadFailedText(const std::string& why, double retrySeconds);
// A wait in words: "45 s", "4 min 10 s".
std::string WaitText(int seconds);
// The records' base address ("http://host:port/users/") of the room service at `roomsUrl`
// ("ws://host:port/rooms"); "" when there is none.
std::string RecordsUrlFor(const std::string& roomsUrl);

}  // namespace pondra
