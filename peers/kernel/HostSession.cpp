/*
 * Runs a script against a driver module as the kernel would. Each line is split into words and
 * dispatched on its first word to a method that builds the export's arguments, calls it through
 * module_ and prints "result EXPORT CODE". The kernel window takes the driver's value blocks under
 * the message id chosen at init, answers them with answer_ and queues each value for waitfor. Log
 * items arrive through the kernel model's sinks and are queued under logLock_. wait and waitfor
 * pump messages until their condition holds or their time runs out. StopAndDone closes a still
 * initialised driver after a script ends and in the destructor.
 */
#include "peers/kernel/HostSession.h"

#include "peers/kernel/Interruption.h"
#include "peers/kernel/KernelModel.h"
#include "peers/kernel/SectionView.h"
#include "platform/os/Convert.h"
#include "platform/os/Files.h"
#include "platform/os/Text.h"
#include "platform/ui/Application.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace kernel {

namespace {

using platform::os::Utf8ToCp1251;

// The message id init uses unless message= is given.
constexpr int32_t kDefaultMessageId = 32769;
constexpr uint32_t kDefaultWaitMs = 5000;
constexpr int64_t kMaxWriteRecords = 1000000;  // a block the host is willing to allocate
// Interactive: how often the kernel window looks for an interruption while
// a form waits for the person.
constexpr uintptr_t kInterruptTimer = 1;
constexpr uint32_t kInterruptTimerMs = 50;

int64_t ParseInt(const std::string& word, const char* what) { return ParseInteger(word, INT64_MIN, INT64_MAX, what); }

int32_t ParseInt32(const std::string& word, const char* what) {
  return static_cast<int32_t>(ParseInteger(word, INT32_MIN, INT32_MAX, what));
}

// Throws ScriptError naming what and the word when TryStrToFloat fails. The double is then
// narrowed to float, the type the records carry.
float ParseFloat(const std::string& word, const char* what) {
  double value = 0;
  if (!platform::os::TryStrToFloat(word, value)) throw ScriptError(std::string("bad ") + what + ": " + word);
  return static_cast<float>(value);
}

// "key=value" words after the positional ones.
bool Option(const std::string& word, std::string_view key, std::string& value) {
  // Matches only when key is followed directly by '='. Example: Option("init=2.5", "init", v) sets
  // v to "2.5". "initial=1" does not match, because the character after "init" is 'i'. "init="
  // matches and gives an empty value.
  if (word.size() <= key.size() || word.compare(0, key.size(), key) != 0 || word[key.size()] != '=') return false;
  value = word.substr(key.size() + 1);
  return true;
}

// The count includes the command word, so Need(w, 2, ...) asks for one argument.
void Need(const std::vector<std::string>& w, size_t count, const char* usage) {
  if (w.size() < count) throw ScriptError(std::string("usage: ") + usage);
}

// Formats 16 bytes as GUID text. The first three groups are read with their bytes reversed (3..0,
// 5..4, 7..6), and the last two groups in stored order.
std::string GuidText(const uint8_t* b) {
  char text[40];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3], b[2],
                b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

// Reads a fixed char field that may lack a terminating NUL. strnlen stops at size, so a full field
// yields all size bytes.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// A folder as the kernel passes it to the driver: CP1251, with the trailing
// delimiter (the driver appends file names directly).
std::string KernelFolder(const std::string& word) {
  return Utf8ToCp1251(platform::os::IncludeTrailingPathDelimiter(word));
}

}  // namespace

// Turns a failed Result() into an exception, so construction cannot go on without the apartment.
HostSession::SessionApartment::SessionApartment() {
  if (platform::com::FAILED(Result())) throw std::runtime_error("the main thread cannot become an apartment");
}

// dialogs_ and kernelWindow_ are made before SetKernelSinks because the sinks use both. The timer
// is set only in interactive mode, for OnKernelMessage to look for an interruption.
HostSession::HostSession(const std::string& modulePath, HostOutput& out, bool interactive)
    : out_(out), module_(std::make_unique<DriverModule>(modulePath)) {
  dialogs_ = std::make_unique<DialogScript>(out_, interactive);
  // Every message to this window goes to OnKernelMessage. Its handle is what init, setup, state,
  // about and install give the driver as the host window.
  kernelWindow_ = platform::win::AllocateHWnd(
      [this](platform::win::HWND, platform::win::UINT m, platform::win::WPARAM w, platform::win::LPARAM l) {
        return OnKernelMessage(m, w, l);
      });
  if (!kernelWindow_) throw std::runtime_error("cannot make the kernel window");
  if (interactive && !platform::win::SetTimer(kernelWindow_, kInterruptTimer, kInterruptTimerMs))
    throw std::runtime_error("cannot start the kernel window's timer");
  SetKernelSinks();
}

// Log items become a "log" line and queue their code for waitfor log. Navigator and error-box
// requests are printed with the kind of parent they were given. Each lambda captures this, so the
// destructor must clear them.
void HostSession::SetKernelSinks() {
  KernelModel::Instance().SetSinks(
      [this](const driver::TLogItem& item) {
        OnLogItem(item.Code, "log source=" + platform::os::Cp1251ToUtf8(FieldText(item.Source, sizeof item.Source)) +
                                 " code=" + std::to_string(item.Code) +
                                 " text=" + Quoted(FieldText(item.Text, sizeof item.Text)));
      },
      [this](driver::HostWindowHandle parent, std::string_view current) {
        out_.Line("navigator current=" + Quoted(current) + " parent=" + dialogs_->ParentKind(parent, kernelWindow_));
      },
      [this](driver::HostWindowHandle parent, std::string_view caption, std::string_view message, int32_t flags) {
        out_.Line("errorbox caption=" + Quoted(caption) + " text=" + Quoted(message) +
                  " flags=" + std::to_string(flags) + " parent=" + dialogs_->ParentKind(parent, kernelWindow_));
      });
}

// Closes a still initialised driver before the sinks that capture this are cleared. dialogs_ and
// the window they refer to are released only after that.
HostSession::~HostSession() {
  StopAndDone();
  KernelModel::Instance().SetSinks(nullptr, nullptr, nullptr);
  dialogs_.reset();
  platform::win::DestroyWindow(kernelWindow_);
}

// Returns 2 after a script error, which is reported with its line number. It returns 1 when any
// waitfor timed out, and 0 otherwise.
int HostSession::Run(LineSource& source) {
  try {
    // Interrupted() is checked before each read, so an interruption during a wait stops the script
    // at its next line. Empty lines still count toward lineNumber_, which keeps it equal to the
    // source's line.
    for (std::optional<std::string> text; !Interrupted() && (text = source.NextLine());) {
      ++lineNumber_;
      const Words words = SplitWords(*text);
      if (words.empty()) continue;
      if (words[0] == "exit") break;
      Execute(words);
    }
    // Actions an interrupted script did not reach are no fault of it.
    if (!Interrupted()) dialogs_->CheckAllUsed();
  } catch (const ScriptError& error) {
    std::cerr << "halvorsten-host: line " << lineNumber_ << ": " << error.what() << std::endl;
    StopAndDone();
    return 2;
  }
  StopAndDone();
  return waitTimedOut_ ? 1 : 0;
}

// Runs one line outside a script. exit is refused here because only Run's loop acts on it, and
// lineNumber_ is not advanced.
void HostSession::RunLine(std::string_view text) {
  const Words words = SplitWords(text);
  if (words.empty()) return;
  if (words[0] == "exit") throw ScriptError("exit is a command of a script, not of a line");
  Execute(words);
}

void HostSession::SetValueObserver(ValueObserver observer, bool echo) {
  valueObserver_ = std::move(observer);
  echoValues_ = echo;
}

void HostSession::Execute(const Words& w) {
  Command(w);
  // A dialog action that failed inside the call fails the line that made it.
  dialogs_->ThrowPendingError();
}

// Dispatches on the first word. Any word not listed falls to Simple, which throws for an unknown
// command. write passes the number of pairs both as the count argument and as the block's count.
void HostSession::Command(const Words& w) {
  const std::string& c = w[0];
  if (c == "dialog") return dialogs_->Queue(w, lineNumber_);
  if (c == "savefile") return dialogs_->QueueSaveAnswer(w);
  if (c == "project") return Project(w);
  if (c == "domain") return Domain(w);
  if (c == "var") return Var(w);
  if (c == "navigator") {
    Need(w, 2, "navigator NAME");
    return KernelModel::Instance().SetNavigatorAnswer(Utf8ToCp1251(w[1]));
  }
  if (c == "answer") {
    Need(w, 2, "answer N");
    answer_ = ParseInt(w[1], "answer");
    return;
  }
  if (c == "info") return Info();
  if (c == "init") return Init(w);
  if (c == "install") return Install(w);
  if (c == "remove") return Remove(w);
  if (c == "write") return Write(w, 1, static_cast<int32_t>(w.size() - 1), static_cast<int64_t>(w.size() - 1));
  if (c == "write-count") return WriteCount(w);
  if (c == "wait") return Wait(w);
  if (c == "waitfor") return WaitFor(w);
  if (c == "section") return Section();
  Simple(c);
}

void HostSession::Result(const char* exportName, int64_t code) {
  out_.Line(std::string("result ") + exportName + " " + std::to_string(code));
}

// Makes DIR/Debugger beforehand. The model gets the folder in CP1251 with its trailing delimiter.
void HostSession::Project(const Words& w) {
  Need(w, 2, "project DIR");
  const std::string dir = platform::os::IncludeTrailingPathDelimiter(w[1]);
  std::error_code ignored;  // a folder that cannot be made shows up as the driver's log failure
  std::filesystem::create_directories(dir + "Debugger", ignored);
  KernelModel::Instance().SetProjectDir(Utf8ToCp1251(dir));
}

void HostSession::Domain(const Words& w) {
  Need(w, 2, "domain NAME");
  // Later var lines add their variables to this domain.
  currentDomain_ = KernelModel::Instance().AddDomain(Utf8ToCp1251(w[1]));
}

// ROUTING "-" means no routing. Options may come in any order, and a repeated option keeps its
// last value.
void HostSession::Var(const Words& w) {
  Need(w, 4, "var ID NAME ROUTING [init=F] [low=F] [high=F] [deadband=F] [scale=F]");
  VariableSpec variable;
  variable.Id = ParseInt32(w[1], "variable id");
  variable.Name = Utf8ToCp1251(w[2]);
  variable.Routing = w[3] == "-" ? std::string() : Utf8ToCp1251(w[3]);
  for (size_t i = 4; i < w.size(); ++i) {
    std::string v;
    if (Option(w[i], "init", v)) variable.Initial = ParseFloat(v, "init");
    else if (Option(w[i], "low", v)) variable.Low = ParseFloat(v, "low");
    else if (Option(w[i], "high", v)) variable.High = ParseFloat(v, "high");
    else if (Option(w[i], "deadband", v)) variable.Deadband = ParseFloat(v, "deadband");
    else if (Option(w[i], "scale", v)) variable.Scale = ParseFloat(v, "scale");
    else throw ScriptError("unknown option " + w[i]);
  }
  // A duplicate id is a script error.
  if (!KernelModel::Instance().AddVariable(currentDomain_, variable)) {
    throw ScriptError("variable id " + w[1] + " is already defined");
  }
}

void HostSession::Info() {
  driver::TDrvDeviceInfo info;
  std::memset(&info, 0xCC, sizeof info);  // the driver must fill all of it
  Result("DLMGetDeviceInfo", module_->GetDeviceInfo(&info));
  std::string ints;
  // Prints the first six ints, comma separated, with no comma before the first.
  for (int i = 0; i < 6; ++i) ints += (i ? "," : "") + std::to_string(info.Values[i]);
  out_.Line("info guid=" + GuidText(info.DriverGUID) +
            " description=" + Quoted(FieldText(info.Description, sizeof info.Description)) +
            " prefixes=" + Quoted(FieldText(info.PrefixList, sizeof info.PrefixList)) + " ints=" + ints);
}

// Zeroes the record, then sets the kernel window as host, the default message id and block 1,
// unless options change them. Only a zero result marks the session initialised and lets
// OnKernelMessage accept value blocks under that message id.
void HostSession::Init(const Words& w) {
  Need(w, 2, "init DIR [message=N] [block=N] [config-only]");
  driver::TDrvInitRecord record;
  std::memset(&record, 0, sizeof record);
  record.HostWindow = kernelWindow_;
  record.MessageId = kDefaultMessageId;
  record.BlockId = 1;
  const std::string dir = Utf8ToCp1251(w[1]);
  // The folder needs room for its terminating zero, so a CP1251 text of sizeof DriverDir bytes or
  // more is refused.
  if (dir.size() >= sizeof record.DriverDir) throw ScriptError("driver folder too long");
  std::memcpy(record.DriverDir, dir.data(), dir.size());
  for (size_t i = 2; i < w.size(); ++i) {
    std::string v;
    if (Option(w[i], "message", v)) record.MessageId = ParseInt32(v, "message");
    else if (Option(w[i], "block", v)) record.BlockId = ParseInt32(v, "block");
    else if (w[i] == "config-only") record.ConfigOnly = 1;
    else throw ScriptError("unknown option " + w[i]);
  }
  const int32_t code = module_->InitDeviceDrv(record);
  if (code == 0) {
    initialised_ = true;
    messageId_ = record.MessageId;
  }
  Result("DLMInitDeviceDrv", code);
}

// done clears initialised_ only on a zero result, so after a failed done StopAndDone calls stop
// and done again. about and showlog print a result line without a code.
void HostSession::Simple(const std::string& c) {
  if (c == "run") return Result("DLMRunDeviceDrv", module_->RunDeviceDrv());
  if (c == "stop") return Result("DLMStopDeviceDrv", module_->StopDeviceDrv());
  if (c == "done") {
    const int32_t code = module_->DoneDeviceDrv();
    if (code == 0) initialised_ = false;
    return Result("DLMDoneDeviceDrv", code);
  }
  if (c == "setup") return Result("DLMSetupDeviceDrv", module_->SetupDeviceDrv(kernelWindow_));
  if (c == "state") return Result("DLMShowState", module_->ShowState(kernelWindow_));
  if (c == "about") {
    module_->About(kernelWindow_);
    return out_.Line("result DLMAbout");
  }
  if (c == "showlog") {
    module_->ShowLogList(0);
    return out_.Line("result DLMShowLogList");
  }
  if (c == "errorstr") return Result("DLMGetErrorStr", module_->GetErrorStr(0, 0, 0));
  if (c == "read") return Result("DLMReadDataDrv", module_->ReadDataDrv(0, 0));
  if (c == "sync") return Result("DLMSinhronize", module_->Sinhronize(0));
  throw ScriptError("unknown command " + c);
}

// Both folders are passed in CP1251 with a trailing delimiter, as KernelFolder makes them.
void HostSession::Install(const Words& w) {
  Need(w, 3, "install SRC DST");
  const std::string source = KernelFolder(w[1]), target = KernelFolder(w[2]);
  Result("DLMInstallDriver", module_->InstallDriver(kernelWindow_, source.c_str(), target.c_str()));
}

void HostSession::Remove(const Words& w) {
  Need(w, 2, "remove DIR");
  const std::string dir = KernelFolder(w[1]);
  Result("DLMRemoveDriver", module_->RemoveDriver(0, dir.c_str()));
}

// The block is a TDrvWriteBlock header followed by room records. room is the larger of the pairs
// given and blockCount, so a larger block count leaves extra zeroed records, while a smaller one
// still carries every pair. Example: "write-count 2 block=4 1=1 2=2 3=3" gives countArgument 2,
// header count 4 and room 4, with the fourth record all zero.
void HostSession::Write(const Words& w, size_t first, int32_t countArgument, int64_t blockCount) {
  const auto given = static_cast<int64_t>(w.size() - first);
  const int64_t room = std::max(given, blockCount);
  // Checked before allocating, since blockCount comes from the script.
  if (room > kMaxWriteRecords) throw ScriptError("block too large");
  std::vector<uint8_t> block(sizeof(driver::TDrvWriteBlock) + sizeof(driver::TDrvWriteRecord) * room, 0);
  const driver::TDrvWriteBlock header{0, static_cast<int32_t>(blockCount)};
  std::memcpy(block.data(), &header, sizeof header);
  for (int64_t i = 0; i < given; ++i) {
    const std::string& pair = w[first + static_cast<size_t>(i)];
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) throw ScriptError("usage: ID=VALUE[/VALUE2]: " + pair);
    // slash is searched from eq onward, so "5=1.5/2" gives value 1.5 and value2 2. Without a
    // slash, value2 equals value.
    const size_t slash = pair.find('/', eq);
    driver::TDrvWriteRecord record{};
    record.Id = ParseInt32(pair.substr(0, eq), "variable id");
    record.Value = ParseFloat(pair.substr(eq + 1, slash == std::string::npos ? std::string::npos : slash - eq - 1), "value");
    const float value2 = slash == std::string::npos ? record.Value : ParseFloat(pair.substr(slash + 1), "value2");
    std::memcpy(&record.Value2, &value2, sizeof value2);
    // Records are copied by bytes to their offsets after the header, so the byte vector needs no
    // alignment for the record type.
    std::memcpy(block.data() + sizeof header + sizeof record * static_cast<size_t>(i), &record, sizeof record);
  }
  auto* data = reinterpret_cast<driver::TDrvWriteBlock*>(block.data());
  Result("DLMWriteDataDrv", module_->WriteDataDrv(data, countArgument));
}

// N is the count argument. It is also the header's count unless block=M follows it directly;
// block= is recognised only as the third word.
void HostSession::WriteCount(const Words& w) {
  Need(w, 2, "write-count N [block=M] ID=VALUE ...");
  const int32_t count = ParseInt32(w[1], "count");
  int64_t blockCount = count;
  size_t first = 2;
  std::string v;
  if (w.size() > 2 && Option(w[2], "block", v)) {
    blockCount = ParseInt32(v, "block count");
    first = 3;
  }
  Write(w, first, count, blockCount);
}

// Pumps messages for the given time with a condition that never holds, so values and log items
// keep arriving meanwhile.
void HostSession::Wait(const Words& w) {
  Need(w, 2, "wait MS");
  const int64_t ms = ParseInt(w[1], "milliseconds");
  if (ms < 0 || ms > UINT32_MAX) throw ScriptError("bad milliseconds: " + w[1]);
  PumpUntil([] { return false; }, static_cast<uint32_t>(ms));
}

// Waits until an event with the key is taken, or the timeout passes (5000 ms by default). For
// value with =F, the event must also carry exactly that float. A timeout prints the script line
// and makes Run return 1, unless an interruption ended the wait.
void HostSession::WaitFor(const Words& w) {
  Need(w, 3, "waitfor value ID [=F] [MS] | waitfor log CODE [MS]");
  // The key is parsed before the kind is checked, so an unknown kind still needs a numeric third
  // word before its own error is raised.
  const int32_t key = ParseInt32(w[2], w[1] == "log" ? "code" : "variable id");
  size_t next = 3;
  bool wantValue = false;
  float value = 0;
  // =F is recognised only for value. For log, the next word is read as the time.
  if (w[1] == "value" && w.size() > next && w[next].starts_with("=")) {
    wantValue = true;
    value = ParseFloat(w[next].substr(1), "value");
    ++next;
  }
  uint32_t timeout = kDefaultWaitMs;
  if (w.size() > next) {
    const int64_t ms = ParseInt(w[next], "milliseconds");
    if (ms < 0 || ms > UINT32_MAX) throw ScriptError("bad milliseconds: " + w[next]);
    timeout = static_cast<uint32_t>(ms);
  }
  std::function<bool()> arrived;
  std::function<uint64_t()> discarded;
  if (w[1] == "value") {
    discarded = [&] {
      const uint64_t n = values_.Discarded(key);
      values_.ForgetDiscarded();
      return n;
    };
    arrived = [&] {
      // The float comparison is exact: "=1.5" matches only a value equal to 1.5.
      return values_.Take(
          [&](const PendingEvents::Event& e) { return e.Key == key && (!wantValue || e.Value == value); });
    };
  } else if (w[1] == "log") {
    discarded = [&] {
      std::lock_guard guard(logLock_);
      const uint64_t n = logCodes_.Discarded(key);
      logCodes_.ForgetDiscarded();
      return n;
    };
    arrived = [&] {
      // Taken under logLock_, because OnLogItem adds to logCodes_ under the same lock.
      std::lock_guard guard(logLock_);
      return logCodes_.Take([&](const PendingEvents::Event& e) { return e.Key == key; });
    };
  } else {
    throw ScriptError("waitfor what: " + w[1]);
  }
  const bool found = PumpUntil(arrived, timeout);
  // Counted up to this waitfor's end: events of its key that the window
  // lost before a waitfor could look at them.
  const uint64_t lost = discarded();
  if (!found && !Interrupted()) {
    out_.Line("timeout " + std::to_string(lineNumber_) + (lost > 0 ? " discarded=" + std::to_string(lost) : ""));
    waitTimedOut_ = true;
  }
}

void HostSession::Section() { out_.Line(DescribeDriverSection()); }

// Does nothing unless init succeeded and no successful done followed. It prints the stop and done
// results and clears initialised_ whatever done returned, so it runs once per init.
void HostSession::StopAndDone() {
  if (!initialised_) return;
  Result("DLMStopDeviceDrv", module_->StopDeviceDrv());
  const int32_t code = module_->DoneDeviceDrv();
  Result("DLMDoneDeviceDrv", code);
  initialised_ = false;
}

platform::win::LRESULT HostSession::OnKernelMessage(platform::win::UINT message, platform::win::WPARAM wParam,
                                                    platform::win::LPARAM lParam) {
  if (message == platform::win::WM_TIMER && wParam == kInterruptTimer) {
    // The application's end closes the forms that wait for the person.
    if (Interrupted()) platform::ui::Application().Terminate();
    return 0;
  }
  // Handles only the init message id with the value-block code in wParam and a non-null block.
  // Everything else, including every message before a successful init, returns 0.
  if (messageId_ == 0 || message != static_cast<platform::win::UINT>(messageId_) ||
      wParam != static_cast<platform::win::WPARAM>(driver::ValueBlockCode) || lParam == 0) {
    return 0;
  }
  const auto* block = reinterpret_cast<const driver::TDrvValueBlock*>(lParam);
  // Clamping to 0..ValueBlockCapacity keeps a bad count from reading past Records. The "refused"
  // line still prints the count as sent.
  const int32_t count = std::clamp(block->Count, 0, driver::ValueBlockCapacity);
  // Any answer other than ValueBlockCode refuses the whole block: nothing is observed or queued,
  // and answer_ is returned to the driver.
  if (answer_ != driver::ValueBlockCode) {
    out_.Line("refused count=" + std::to_string(block->Count));
    return static_cast<platform::win::LRESULT>(answer_);
  }
  for (int32_t i = 0; i < count; ++i) {
    const driver::TDrvValueRecord& r = block->Records[i];
    if (valueObserver_) valueObserver_(r.Id, r.Value);
    if (echoValues_) {
      out_.Line("value block=" + std::to_string(block->BlockId) + " id=" + std::to_string(r.Id) +
                " value=" + FloatText(r.Value) + " value2=" + FloatText(r.Value2) + " time=" + std::to_string(r.Time) +
                " date=" + std::to_string(r.Date));
    }
    // Queues one event per record for waitfor value, after the observer and the echo line.
    values_.Add({r.Id, r.Value});
  }
  return static_cast<platform::win::LRESULT>(answer_);
}

// The code is queued under logLock_, and the line is printed after the lock is released.
void HostSession::OnLogItem(int32_t code, const std::string& line) {
  {
    std::lock_guard guard(logLock_);
    logCodes_.Add({code, 0});
  }
  out_.Line(line);
}

}  // namespace kernel
