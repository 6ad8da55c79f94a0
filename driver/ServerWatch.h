#pragma once
// The communication server's life as the driver sees it: the processes it
// started, what a server slot tells, and the close at Stop, Done and at an
// Init that finds a server without driver: WM_CLOSE first, and an end by
// force for a server that has not closed within the bound.

#include "platform/os/Process.h"
#include "platform/os/Time.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace exchange {
class TServerData;
}

namespace driver {

class TBaseErrorClass;

// True when slot i names a live server: process id and window set, and the
// window alive. Any thread.
bool SlotServerAlive(const exchange::TServerData& slots, int32_t i);

// The process of slot i's server when its window lives and belongs to the
// process the slot names; nothing for what a dead server left, or for this
// very process. Any thread.
std::optional<platform::os::ProcessIdentity> SlotServerProcess(const exchange::TServerData& slots, int32_t i);

class TServerWatch {
 public:
  // When the server was last started and how often in a row since it was
  // last seen alive. Whoever checks the server (Init, Run, then the driver
  // thread, one after the other).
  platform::os::TDateTime LastServerStart = 0;
  int32_t ServerStartAttempts = 0;

  // The next check starts the server at once, as at initialisation.
  void StartAtOnce() {
    LastServerStart = 0;
    ServerStartAttempts = 0;
  }

  // Starts the server's command line and keeps its process; whether it was
  // created. Any thread.
  bool Start(std::string_view commandLine);
  // Whether a process started here still runs; ended ones are forgotten.
  // Any thread.
  bool AnyStartedAlive();
  // The started processes not yet seen ended. Any thread.
  std::vector<platform::os::ProcessIdentity> Started();

  // Closes every server of slots and every process started here: WM_CLOSE
  // to each live slot's window (also to one that registers meanwhile), then
  // waits, handling the calling thread's messages, until no slot names a
  // live server and every started process has ended, at most timeoutMs in
  // all. What is left is ended by force and awaited, and each server so
  // ended is logged once (code -1). Kernel's thread.
  void CloseServers(const exchange::TServerData& slots, TBaseErrorClass* log, uint32_t timeoutMs);

 private:
  void EndByForce(const exchange::TServerData& slots, TBaseErrorClass* log);

  std::mutex lock_;
  std::vector<platform::os::ProcessIdentity> started_;
};

}  // namespace driver
