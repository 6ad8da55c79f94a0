/*
 * A timer thread posts WM_LOCALTIMER to a hidden window about every kLocalTimerPeriod, and the
 * window's procedure runs the device commands on the thread that owns that window. On each tick,
 * when no command is waiting, a batch is taken from the shared intercom for the device
 * FindCommandDevice picks. Then one command is executed per tick. Its outcome is written to the
 * device's control tag and the variable index, failures are reported to ServerErrors, and a log
 * goes to the terminal. TDeviceWindowList builds windows from a device list and starts, stops and
 * searches them together.
 */
#include "server/DeviceWindow.h"

#include <cstring>
#include <stdexcept>

#include "platform/os/Convert.h"
#include "platform/os/Text.h"
#include "platform/os/Time.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"
#include "server/ServerData.h"
#include "server/ServerErrors.h"

namespace server {

namespace os = platform::os;
namespace win = platform::win;
using namespace platform::os::literals;

namespace {

// Command-control values by state.
float CommandControlValue(TCommandState state) {
  // Control-tag value: 2 while a command waits or is being sent, 3 while its write is checked, 1
  // once it succeeded, 0 for any other enum value.
  switch (state) {
    case TCommandState::cpIdle:
    case TCommandState::cpSendCommand:
      return 2.0f;
    case TCommandState::cpCheckCommand:
      return 3.0f;
    case TCommandState::cpOk:
      return 1.0f;
  }
  return 0.0f;
}

// The prefix as a std::string, the key FindDevice and WriteCommand take.
std::string CommandPrefix(const exchange::TSharedCommand& command) {
  return exchange::ShortStringOf(command.Prefix);
}

}  // namespace

// Line of the command log naming the final state; empty for a value outside the four states.
std::string_view CommandStateName(TCommandState state) {
  switch (state) {
    case TCommandState::cpIdle:
      return "Command State=cpIdle";
    case TCommandState::cpSendCommand:
      return "Command State=cpSendCommand";
    case TCommandState::cpCheckCommand:
      return "Command State=cpCheckCommand";
    case TCommandState::cpOk:
      return "Command State=cpOk";
  }
  return {};
}

// ---------------------------------------------------------------- TLocalTimerThread

void TLocalTimerThread::Execute() {
  // The tick counter is polled each millisecond, so Terminate is noticed within about a
  // millisecond rather than a whole period.
  std::uint32_t start = os::GetTickCount();
  while (!Terminated()) {
    os::Sleep(1);
    if (os::TickDiff(os::GetTickCount(), start) <= kLocalTimerPeriod) continue;
    // The next period starts before the post: time that passes while the
    // tick is being handled counts toward the next one.
    start = os::GetTickCount();
    // The target is read atomically because the constructor and Start store it from another
    // thread. The result of the post is not checked: a tick the queue refuses is simply skipped.
    const win::HWND target = TargetWindow.load();
    if (!ServerClosing.load() && target != 0) win::PostMessage(target, WM_LOCALTIMER, 0, 0);
  }
}

// ---------------------------------------------------------------- TDeviceCommandsList

bool TDeviceCommandsList::TakeCommands(std::string_view prefix, std::int32_t deviceAddress) {
  // Answers false without an open section or a block. Each command of the block becomes a heap
  // copy owned by the list and freed through FreeAt. True only when the block held at least one
  // command.
  if (!SectionOpen()) return false;
  exchange::TCommandBlock taken{};
  if (!Intercom->Commands()->TakeBlock(deviceAddress, prefix, taken)) return false;
  Buffer = taken;
  const std::int32_t count = Buffer.CommandCount();
  for (std::int32_t i = 0; i < count; ++i) Add(new exchange::TSharedCommand(Buffer.Commands[i]));
  return count > 0;
}

// ---------------------------------------------------------------- TDeviceWindow

TDeviceWindow::TDeviceWindow()
    : Commands(std::make_unique<TDeviceCommandsList>()),
      Devices(std::make_unique<TDeviceList>()),
      Terminal(std::make_unique<TTerminalClass>()),
      TimerThread(os::MakeThread<TLocalTimerThread>()) {
  // Every message answers 0, and only WM_LOCALTIMER does anything, so commands run on this
  // window's thread, never on the timer thread.
  handle_ = win::AllocateHWnd([this](win::HWND, win::UINT message, win::WPARAM, win::LPARAM) -> win::LRESULT {
    if (message == WM_LOCALTIMER) WMLocalTimer();
    return 0;
  });
  // The timer thread made above has not been started, so throwing here leaves no tick in flight.
  if (handle_ == 0) throw std::runtime_error("device window: no window handle");
  TimerThread->TargetWindow.store(handle_);
  TimerThread->SetPriority(os::TThreadPriority::tpTimeCritical);
}

// The timer stops first, so no further tick is posted to a handle that is being destroyed.
TDeviceWindow::~TDeviceWindow() {
  StopTimer();
  win::DestroyWindow(handle_);
}

// A null or empty list is refused; this is what ends the loop in Build.
bool TDeviceWindow::AssignDevices(TDeviceList* list) {
  if (list == nullptr || list->Count() == 0) return false;
  Devices->Assign(list);
  list->FreeAll();
  return true;
}

bool TDeviceWindow::Start() {
  if (TimerThread->Terminated()) {
    // Started again after Stop: a fresh thread, as a thread runs once.
    TimerThread = os::MakeThread<TLocalTimerThread>();
    TimerThread->TargetWindow.store(handle_);
    TimerThread->SetPriority(os::TThreadPriority::tpTimeCritical);
  }
  TimerThread->Start();
  Started = true;
  // Always true: a failed Connect is only recorded on the device through SetLinkVerdict.
  ConnectDevices();
  return true;
}

// The timer stops before the commands are dropped, so no tick can take a new batch while the old
// one is being abandoned.
bool TDeviceWindow::Stop() {
  StopTimer();
  AbandonCommands();
  DisconnectDevices();
  Started = false;
  return true;
}

// Each leftover command is written back as cpSendCommand. That is not cpOk, so WriteCommandState
// writes its Value2, reports CommandFailed and sets the control tag to 2.
void TDeviceWindow::AbandonCommands() {
  if (Commands->Count() == 0) return;
  while (Commands->Count() > 0) {
    CurrentCommand = *Commands->At(0);
    Commands->FreeAt(0);
    CommandState = TCommandState::cpSendCommand;
    WriteCommandState();
  }
  // Every command of the batch is reported: the driver frees it as done.
  if (SectionOpen()) Intercom->Commands()->MarkDone();
}

void TDeviceWindow::StopTimer() {
  TimerThread->Terminate();
  TimerThread->WaitFor(kTimerStopWait);
}

void TDeviceWindow::ConnectDevices() {
  for (std::int32_t i = 0; i < Devices->Count(); ++i) {
    TDevice* device = Devices->At(i);
    // The callback is set even for disabled devices; every value passes through DecodeTagValue.
    device->SetValueCallback([this](const TOPCVariableIndexItem& item) { OnTagValue(item); });
    if (device->Enabled) device->SetLinkVerdict(device->Connect());
  }
}

void TDeviceWindow::DisconnectDevices() {
  for (std::int32_t i = 0; i < Devices->Count(); ++i) Devices->At(i)->Disconnect();
}

void TDeviceWindow::OnTagValue(const TOPCVariableIndexItem& item) { DecodeTagValue(item, *Devices, *Terminal); }

// At most one command runs per tick, so a batch of n commands takes n ticks.
void TDeviceWindow::WMLocalTimer() {
  if (ServerClosing.load() || !Started) return;
  // A new batch only once the last one has run: the queue holds at most one
  // batch, and a batch the driver keeps waiting stays under its time-out.
  if (Commands->Count() == 0) {
    const std::int32_t index = Devices->FindCommandDevice();
    if (const TDevice* device = Devices->GetDevice(index))
      Commands->TakeCommands(device->Prefix, device->DeviceAddress);
  }
  if (Commands->Count() > 0) ExecuteCommand();
}

// The state moves from cpSendCommand to cpCheckCommand to cpOk. A missing or disabled device stays
// at cpSendCommand, and so does a write that never starts.
void TDeviceWindow::ExecuteCommand() {
  if (Commands->Count() == 0) return;
  std::string log;
  const TDevice* found = nullptr;
  try {
    CurrentCommand = *Commands->At(0);
    CommandState = TCommandState::cpSendCommand;
    log = os::DateTimeToStr(os::Now()) + "\r\n" + "Writting tag id: " + os::IntToStr(CurrentCommand.Id) +
          "\r\n" + "Value=" + os::FloatToStr(CurrentCommand.Value) + "\r\n";
    // The command leaves the list before the write, so a failure or an exception never repeats it
    // on the next tick.
    Commands->FreeAt(0);
    const std::string prefix = CommandPrefix(CurrentCommand);
    TDevice* device = Devices->FindDevice(prefix, CurrentCommand.DeviceNumber);
    found = device;
    if (device == nullptr) {
      log.append("Устройство для выполнения команды не найдено."_cp).append("\r\n");
    } else if (!device->Enabled) {
      log.append("Устройство заблокировано."_cp).append("\r\n");
    } else {
      CommandState = TCommandState::cpCheckCommand;
      if (device->WriteCommand(prefix, CurrentCommand.DeviceNumber, log, CurrentCommand.Value,
                               CurrentCommand.Address) == 0)
        CommandState = TCommandState::cpOk;
    }
  } catch (const std::exception&) {
    // The command ends in the state it reached; it is logged and reported
    // below like any failed command.
  }
  WriteCommandState();
  std::string extra;
  // This extra line is added only when the device was found but is disabled.
  if (found != nullptr && !found->Enabled) extra = std::string("Доступ к устройсту запрещен."_cp) + "\r\n";
  log += "\r\n" + std::string(CommandStateName(CommandState)) + "\r\n" + extra + "----------------------------";
  if (SectionOpen()) {
    // The batch stays taken until its last command has run, so a server
    // that dies meanwhile leaves it taken for the driver to give up.
    if (Commands->Count() == 0) Intercom->Commands()->MarkDone();
    Intercom->Terminal2()->WriteText(log);
  }
  // Only the last command's log is kept here.
  CommandsLog = log;
}

// On cpOk, Value is written and the device's values are read back before publishing. On any other
// state, Value2 is written and CommandFailed is reported.
void TDeviceWindow::WriteCommandState() {
  const std::string prefix = CommandPrefix(CurrentCommand);
  TDevice* device = Devices->FindDevice(prefix, CurrentCommand.DeviceNumber);
  if (device == nullptr) {
    // No variable to write back, but the kernel still learns of the failure.
    if (ServerErrors) ServerErrors->ReportError(ErrorCode::CommandFailed, CurrentCommand.Id);
    return;
  }
  if (!device->ComandCtrlTagName.empty())
    device->WriteDynamicVariable(device->ComandCtrlTagName, CommandControlValue(CommandState));
  const bool ok = CommandState == TCommandState::cpOk;
  if (VariableIndex) {
    VariableIndex->WriteValue(prefix, CurrentCommand.DeviceNumber, ok ? CurrentCommand.Value : CurrentCommand.Value2,
                              CurrentCommand.Address);
    // The variables end with what the OPC server holds, published together
    // with Value.
    if (ok) device->ReadBack(prefix, CurrentCommand.DeviceNumber, CurrentCommand.Address);
    VariableIndex->PublishChanges();
  }
  if (!ok && ServerErrors) ServerErrors->ReportError(ErrorCode::CommandFailed, CurrentCommand.Id);
}

// ---------------------------------------------------------------- TDeviceWindowList

bool TDeviceWindowList::Build(const TDeviceList* devices) {
  // With no list, the answer is only whether windows were already built.
  if (devices == nullptr) return Count() > 0;
  TDeviceList pending;
  pending.Assign(devices);
  while (pending.Count() > 0) {
    auto window = std::make_unique<TDeviceWindow>();
    if (!window->AssignDevices(&pending)) break;
    Add(window.release());
  }
  return Count() > 0;
}

bool TDeviceWindowList::StartAll() {
  bool result = true;
  // Start is written before && so that every window is started even after one fails. Example:
  // false from window 0 still starts window 1, and the result stays false.
  for (std::int32_t i = 0; i < Count(); ++i) result = At(i)->Start() && result;
  Started = true;
  return result;
}

bool TDeviceWindowList::StopAll() {
  bool result = true;
  try {
    // An exception stops the loop at the window that threw. The windows after it stay running and
    // Started stays true.
    for (std::int32_t i = 0; i < Count(); ++i) result = At(i)->Stop() && result;
  } catch (const std::exception&) {
    return result;
  }
  Started = false;
  return result;
}

// The first match in window order wins, then device order within a window; nullptr when no device
// has that number.
TDevice* TDeviceWindowList::FindDeviceByNumber(std::int32_t number) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TDeviceList& devices = *At(i)->Devices;
    for (std::int32_t d = 0; d < devices.Count(); ++d)
      if (devices.At(d)->DeviceNumber == number) return devices.At(d);
  }
  return nullptr;
}

}  // namespace server
