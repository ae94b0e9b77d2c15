#pragma once

#include <string>
#include <thread>
#include <vector>

namespace pondra {

// The game as a separate process, watched from outside: when its log says something, how much
// memory it holds and how much processor time it has used.
class GameProcess {
 public:
  // Starts `program` with `args` and `extraEnv` ("NAME=value") added to this environment.
  GameProcess(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& extraEnv);
  ~GameProcess();
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  bool Running() const { return pid_ > 0; }
  // Milliseconds from the start until a log line containing `needle`; negative on time-out.
  double MillisecondsUntil(const std::string& needle, double timeoutSeconds);
  double ResidentMegabytes() const;
  double CpuSeconds() const;
  // Asks the game to close (as the window's close button does) and waits for it.
  int Stop();

 private:
  int pid_ = -1;
  int log_ = -1;
  double startedAt_ = 0;
  std::thread drain_;
};

}  // namespace pondra
