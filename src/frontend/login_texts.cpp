#include "frontend/login_texts.h"

#include <cmath>

#include "platform/net/url.h"

namespace pondra {

std::string WaitText(int seconds) {
  // 59 gives "59 s", 120 gives "2 min" and 125 gives "2 min 5 s"; a remainder of zero is dropped.
  if (seconds < 60) return std::to_string(seconds) + " s";
  const int minutes = seconds / 60, rest = seconds % 60;
  return std::to_string(minutes) + " min" + (rest ? " " + std::to_string(rest) + " s" : std::string());
}

std::string LoginKindText(const std::string& loginType) {
  if (loginType == "Guest") return "Guest Login";
  if (loginType == "FB") return "Account Login";  // the stored kind keeps its old name
  return "No record read";
}

std::string CannotReachText(const std::string& why) {
  return "The game server cannot be reached" + (why.empty() ? std::string() : " (" + why + ")") + ". Try again.";
}

namespace {
std::string InWait(int retryAfterSeconds) { return "Try again in " + WaitText(std::max(1, retryAfterSeconds)) + "."; }
}  // namespace

std::string LoginErrorText(int status, int retryAfterSeconds, const std::string& error) {
  if (status == 401) return "Wrong password for this name. Try again.";
  // The server names the limit: a new account refused is no failed login.
  if (status == 429 && error.find("new accounts") != std::string::npos)
    return "Too many new accounts were made from this address. " + InWait(retryAfterSeconds);
  if (status == 429) return "Too many failed logins. " + InWait(retryAfterSeconds);
  if (status == 400) return "That name or password cannot be used" + (error.empty() ? std::string() : ": " + error) + ".";
  return CannotReachText(error);
}

std::string GuestClaimErrorText(int status, int retryAfterSeconds, const std::string& error) {
  if (status == 429) return "Too many new guests were made from this address. " + InWait(retryAfterSeconds);
  return CannotReachText(error);
}

std::string RecordReadFailedText(const std::string& why, double retrySeconds) {
  return "Your record could not be read (" + why + "). Trying again in " + WaitText(static_cast<int>(std::lround(retrySeconds))) +
         "; or pick a login.";
}

std::string RecordsUrlFor(const std::string& roomsUrl) {
  const auto url = net::ParseUrl(roomsUrl);
  if (!url) return "";
  // Only the host and port carry over; the scheme and path of the room address are replaced.
  return "http://" + url->host + ":" + std::to_string(url->port) + "/users/";
}

}  // namespace pondra
