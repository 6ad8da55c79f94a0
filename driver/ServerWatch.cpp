/*
 * Keeps track of the server processes the driver started and closes every server that the shared
 * server slots name. Start records each created process under a mutex. AnyStartedAlive drops the
 * processes that have ended, so Started and the forced end see only those still thought to run.
 * CloseServers posts WM_CLOSE once to each live slot window and handles the calling thread's
 * messages until no slot and no started process is alive. If that wait times out, EndByForce joins
 * the started processes with the slot processes whose window ownership checks out, terminates
 * them, logs each one, and waits a bounded time for them to go.
 */
#include "driver/ServerWatch.h"

#include "driver/DrvLog.h"
#include "exchange/OPCSharedMemory.h"
#include "platform/os/Text.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace driver {

using namespace platform::os::literals;

namespace {

// SIGKILL ends even a stopped process at once; the bound only guards
// against a system that does not.
constexpr uint32_t kForcedEndWaitMs = 5000;

}  // namespace

// All three conditions must hold. A slot with a zero process id, or one whose window has been
// destroyed, counts as dead even if its other field is still set.
bool SlotServerAlive(const exchange::TServerData& slots, int32_t i) {
  const auto window = static_cast<platform::win::HWND>(slots.GetWindowHandle(i));
  return window != 0 && slots.GetProcessId(i) != 0 && platform::win::IsWindow(window);
}

std::optional<platform::os::ProcessIdentity> SlotServerProcess(const exchange::TServerData& slots, int32_t i) {
  const int32_t pid = slots.GetProcessId(i);
  const auto window = static_cast<platform::win::HWND>(slots.GetWindowHandle(i));
  // This yields nothing for a non-positive process id, a missing window or the calling process
  // itself, so EndByForce can never terminate the driver's own process through a slot.
  if (pid <= 0 || window == 0 || static_cast<uint32_t>(pid) == platform::os::GetCurrentProcessId()) return std::nullopt;
  const platform::os::ProcessIdentity process{static_cast<uint32_t>(pid),
                                              platform::os::ProcessStartTime(static_cast<uint32_t>(pid))};
  // Asked after the start time: a window lives only while its process
  // does, so the owner seen now is the process whose start time was read.
  uint32_t owner = 0;
  platform::win::GetWindowThreadProcessId(window, &owner);
  // If the window belongs to another process, the slot's id is stale. A zero start time is refused
  // as well, so every identity returned here carries a start time for IsProcessAlive and
  // TerminateProcess to match.
  if (owner != process.Pid || process.StartTime == 0) return std::nullopt;
  return process;
}

bool TServerWatch::Start(std::string_view commandLine) {
  platform::os::ProcessIdentity started;
  // The lock is taken only after the process is created, so it is never held while a process
  // starts. A failed creation leaves started_ unchanged.
  if (!platform::os::CreateProcess(commandLine, &started)) return false;
  std::lock_guard guard(lock_);
  started_.push_back(started);
  return true;
}

bool TServerWatch::AnyStartedAlive() {
  std::lock_guard guard(lock_);
  // The pruning on each call is what keeps started_ from growing across repeated starts.
  std::erase_if(started_, [](const platform::os::ProcessIdentity& p) { return !platform::os::IsProcessAlive(p); });
  return !started_.empty();
}

std::vector<platform::os::ProcessIdentity> TServerWatch::Started() {
  std::lock_guard guard(lock_);
  return started_;
}

void TServerWatch::CloseServers(const exchange::TServerData& slots, TBaseErrorClass* log, uint32_t timeoutMs) {
  std::vector<platform::win::HWND> asked;
  // WaitPumping evaluates this predicate again on each poll. A server that registers a slot window
  // during the wait is sent WM_CLOSE on a later poll.
  const auto allClosed = [&] {
    bool closed = !AnyStartedAlive();
    for (int32_t i = 0; i < exchange::kServerSlots; ++i) {
      if (!SlotServerAlive(slots, i)) continue;
      closed = false;
      const auto window = static_cast<platform::win::HWND>(slots.GetWindowHandle(i));
      // A window is checked on every poll but is sent WM_CLOSE only once.
      if (std::find(asked.begin(), asked.end(), window) != asked.end()) continue;
      platform::win::PostMessage(window, platform::win::WM_CLOSE, 0, 0);
      asked.push_back(window);
    }
    return closed;
  };
  // A false result from WaitPumping means the timeout ran out while something was still alive.
  if (!platform::win::WaitPumping(allClosed, timeoutMs)) EndByForce(slots, log);
}

void TServerWatch::EndByForce(const exchange::TServerData& slots, TBaseErrorClass* log) {
  std::vector<platform::os::ProcessIdentity> left = Started();
  for (int32_t i = 0; i < exchange::kServerSlots; ++i) {
    const auto process = SlotServerProcess(slots, i);
    if (!process) continue;
    // Duplicates are matched by process id alone, so a slot naming a process that is already in
    // the started list is not terminated twice.
    if (std::none_of(left.begin(), left.end(), [&](const auto& p) { return p.Pid == process->Pid; })) {
      left.push_back(*process);
    }
  }
  // Only the processes that TerminateProcess accepted remain, so the log count and the wait below
  // cover just those.
  std::erase_if(left, [](const platform::os::ProcessIdentity& p) { return !platform::os::TerminateProcess(p); });
  for (size_t i = 0; log != nullptr && i < left.size(); ++i) {
    log->Log(-1, "DLM::Сервер доступа к устройству не закрылся и завершён принудительно."_cp);
  }
  platform::win::WaitPumping([&] {
    return std::none_of(left.begin(), left.end(), [](const auto& p) { return platform::os::IsProcessAlive(p); });
  }, kForcedEndWaitMs);
  AnyStartedAlive();  // forgets the ended ones
}

}  // namespace driver
