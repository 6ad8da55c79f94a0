// The real driver module loaded into the test as the kernel loads it, with
// the stand-in kernel's libraries, a kernel window on the test's thread and
// the test playing the server's part in the section.

#include "DriverTestSupport.h"
#include "exchange/ComonDef.h"
#include "exchange/OPCSharedMemory.h"
#include "peers/kernel/DriverModule.h"
#include "platform/os/ByteFields.h"
#include "platform/os/Process.h"
#include "platform/os/SharedSection.h"
#include "platform/os/Thread.h"
#include "platform/os/Time.h"
#include "platform/ui/Form.h"
#include "platform/ui/Headless.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"
#include "tests/KillGuard.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <utility>

namespace {

using namespace platform::os::literals;
using drvtest::Var;
using platform::os::GetTickCount;
using platform::os::TickDiff;
using platform::win::WaitPumping;

// The message id the init record gives the driver. Value blocks come to the host window as this
// message, with ValueBlockCode in wParam and the block's address in lParam.
constexpr int32_t kMessage = 40010;
constexpr int32_t kPumped = 40011;  // runs the test's next step inside an export's wait
const std::string kEsc = "\x1B";

// The settings line of an enabled device; an empty link or command name is written as an empty
// value.
std::string DeviceLine(const std::string& name, int32_t address, const std::string& prefix,
                       const std::string& link = "", const std::string& command = "") {
  return "Name=" + name + kEsc + "DeviceAddress=" + std::to_string(address) + kEsc + "Prefix=" + prefix + kEsc +
         "Enabled=1" + kEsc + "LinkCtrlTagName=" + link + kEsc + "ComandCtrlTagName=" + command;
}

// Set during static initialisation so that the UI runs headless from the first form on; SetUp
// fails every test if setenv failed.
const bool kHeadless = setenv("FERROWICK_UI", "headless", 1) == 0;

// The dialogs the exports open here are closed at once, as a user closes
// them: Esc, or the title bar's close button when Esc does nothing.
void CloseEveryDialog(platform::ui::TCustomForm& form) {
  platform::ui::THeadlessDriver::PressKey(platform::ui::VK_ESCAPE);
  // A ModalResult of 0 after Esc means the dialog is still open.
  if (form.ModalResult() == 0) form.Close();
}

class HangingKernelWindow;

class DriverModule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kHeadless);
    // Every dialog an export opens is answered by CloseEveryDialog unless a test sets an answer of
    // its own.
    platform::ui::THeadlessDriver::SetDefaultModalAnswer(CloseEveryDialog);
    auto& model = kernel::KernelModel::Instance();
    model.Reset();
    // drv is the module's directory, and the project's Debugger directory receives the driver's
    // log file.
    drvtest::fs::create_directories(dir_.Path() / "drv");
    drvtest::fs::create_directories(dir_.Path() / "proj" / "Debugger");
    model.SetProjectDir(dir_ / "proj/");
    // The module's .edd file sits next to the settings file the tests write.
    drvtest::fs::copy_file(FW_OUT_DIR "/Ferrowick_V30.edd", dir_ / "drv/Ferrowick_V30.edd");
    module_ = std::make_unique<kernel::DriverModule>(FW_OUT_DIR "/Ferrowick_V30.dlm");
    // The test's host window runs pumped steps and handles value blocks. For each block it counts
    // it, runs inBlock_ once, and records the ids and values only when answer_ is ValueBlockCode.
    window_ = platform::win::AllocateHWnd([this](platform::win::HWND, platform::win::UINT m, platform::win::WPARAM w,
                                                 platform::win::LPARAM l) -> platform::win::LRESULT {
      if (m == kPumped) {
        // exchange clears the step before it runs, so each step runs once and may set the next
        // one.
        if (const auto step = std::exchange(pumped_, nullptr)) step();
        return 0;
      }
      if (m != kMessage || w != static_cast<platform::win::WPARAM>(driver::ValueBlockCode)) return 0;
      const auto* block = reinterpret_cast<const driver::TDrvValueBlock*>(l);
      ++blocksSeen_;
      if (const auto step = std::exchange(inBlock_, nullptr)) step();
      // Any other answer refuses the block: the block is counted but its values are not recorded.
      if (answer_ != driver::ValueBlockCode) return answer_;
      for (int32_t i = 0; i < block->Count; ++i) values_.emplace_back(block->Records[i].Id, block->Records[i].Value);
      return answer_;
    });
  }

  void TearDown() override {
    platform::ui::THeadlessDriver::SetDefaultModalAnswer(nullptr);
    // Stop and Done run only after a successful Init that no Done undid; a Done that gave up (-5)
    // leaves initialised_ set, so they are tried again here.
    if (initialised_) {
      module_->StopDeviceDrv();
      module_->DoneDeviceDrv();
    }
    module_.reset();
    platform::win::DestroyWindow(window_);
    kernel::KernelModel::Instance().Reset();
    // Tests that act as a server set ServerIndex, which would otherwise carry over into the next
    // test.
    exchange::ServerIndex = -1;
    // Every server the driver started has ended.
    EXPECT_TRUE(WaitPumping([] { return platform::os::PendingChildCount() == 0; }, 15000));
  }

  void Ini(const std::string& general, const std::vector<std::string>& devices) {
    // Device_Count is the number of lines given, and the lines are numbered from Device_0.
    std::string text = "[OPCSRV]\r\n" + general + "Device_Count=" + std::to_string(devices.size()) + "\r\n";
    for (size_t i = 0; i < devices.size(); ++i) text += "Device_" + std::to_string(i) + "=" + devices[i] + "\r\n";
    drvtest::WriteFile(dir_ / "drv/Ferrowick_V30.ini", text);
  }

  // A device with the link tag LINK_1, kernel variable 71; general is the
  // settings file's general part.
  void OneLinkDevice(const std::string& general = "Auto Run Server=0\r\n") {
    // Domain 0 with no routing string: a kernel variable known only by its name, which the device
    // names as its link tag.
    kernel::KernelModel::Instance().AddVariable(0, Var(71, "LINK_1", ""));
    Ini(general, {DeviceLine("D", 1, "OPC", "LINK_1")});
  }

  // Devices 1 and 2 (prefix OPC) with the command tags CMD_1 and CMD_2
  // (kernel variables 72, 73), written through variables 101 and 102.
  void TwoCommandDevices(const std::string& general = "Auto Run Server=0\r\nCommand Interval=60000\r\n") {
    auto& model = kernel::KernelModel::Instance();
    model.AddVariable(0, Var(72, "CMD_1", ""));
    model.AddVariable(0, Var(73, "CMD_2", ""));
    const int32_t opc = model.AddDomain("OPC");
    model.AddVariable(opc, Var(101, "W1", "OPC:DEVICE=1;ADDRESS=1"));
    model.AddVariable(opc, Var(102, "W2", "OPC:DEVICE=2;ADDRESS=1"));
    Ini(general, {DeviceLine("D1", 1, "OPC", "", "CMD_1"), DeviceLine("D2", 2, "OPC", "", "CMD_2")});
  }

  int32_t Write(const std::vector<int32_t>& ids) {
    auto block = Block(ids);
    // A block of the ids with the value 1.5, written with 1 as the second argument.
    return module_->WriteDataDrv(reinterpret_cast<driver::TDrvWriteBlock*>(block.data()), 1);
  }

  // The values of id the kernel got, in order.
  std::vector<float> ValuesOf(int32_t id) const {
    std::vector<float> out;
    for (const auto& v : values_) {
      if (v.first == id) out.push_back(v.second);
    }
    return out;
  }

  // Initialises a driver with a link tag whose thread then hangs in its
  // first send to kernelWindow.
  void InitStuckInTheFirstSend(HangingKernelWindow& kernelWindow);

  int32_t Init(bool configOnly = false, platform::win::HWND host = 0) {
    driver::TDrvInitRecord record;
    // Zeroing first leaves DriverDir terminated, because the path is copied without its
    // terminator.
    std::memset(&record, 0, sizeof record);
    // host lets a test use another window, such as a HangingKernelWindow's, as the kernel's
    // window.
    record.HostWindow = host != 0 ? host : window_;
    record.MessageId = kMessage;
    record.BlockId = 5;
    const std::string dir = dir_ / "drv";
    std::memcpy(record.DriverDir, dir.data(), dir.size());
    record.ConfigOnly = configOnly ? 1 : 0;
    const int32_t code = module_->InitDeviceDrv(record);
    // Only a successful Init makes TearDown stop and end the driver.
    if (code == 0) initialised_ = true;
    return code;
  }

  int32_t Done() {
    const int32_t code = module_->DoneDeviceDrv();
    // A Done that gave up leaves initialised_ set.
    if (code == 0) initialised_ = false;
    return code;
  }

  // The section as the server sees it; nullptr when there is none.
  std::unique_ptr<exchange::TIntercomInterface> Section() {
    // Opened by name, as the server opens it; a section that exists but does not attach counts as
    // none.
    auto section = exchange::TIntercomInterface::Open(exchange::kSectionName);
    return section && section->IsAttached() ? std::move(section) : nullptr;
  }

  bool ValueArrived(int32_t id, float value, uint32_t ms = 20000) {
    // Pumps messages while it waits, so value blocks sent to window_ are handled and recorded.
    return WaitPumping([&] {
      for (const auto& v : values_) {
        if (v.first == id && v.second == value) return true;
      }
      return false;
    }, ms);
  }

  std::vector<uint8_t> Block(const std::vector<int32_t>& ids) {
    std::vector<uint8_t> bytes(sizeof(driver::TDrvWriteBlock) + sizeof(driver::TDrvWriteRecord) * ids.size());
    const driver::TDrvWriteBlock header{0, static_cast<int32_t>(ids.size())};
    std::memcpy(bytes.data(), &header, sizeof header);
    for (size_t i = 0; i < ids.size(); ++i) {
      const driver::TDrvWriteRecord r{ids[i], 1.5f, 0, 0, 0};
      std::memcpy(bytes.data() + sizeof header + sizeof r * i, &r, sizeof r);
    }
    return bytes;
  }

  std::vector<std::string> ServerStarts() {
    std::vector<std::string> lines;
    std::istringstream text(drvtest::ReadFile(dir_ / "drv/started.txt"));
    // One line per server start; a line keeps the "\r" of its CRLF end, because getline splits
    // only at "\n".
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

  // Runs step when the test thread next handles its messages: inside the
  // wait of the export called next, as a kernel message would.
  void WhenPumped(std::function<void()> step) {
    pumped_ = std::move(step);
    // The step runs when the test thread next pumps, which is inside the wait of the next export
    // it calls.
    platform::win::PostMessage(window_, kPumped, 0, 0);
  }

  // The process ids of the fake servers started so far.
  std::vector<uint32_t> ServerPids() {
    std::vector<uint32_t> pids;
    std::istringstream text(drvtest::ReadFile(dir_ / "drv/pids.txt"));
    for (std::string line; std::getline(text, line);) pids.push_back(static_cast<uint32_t>(std::stoul(line)));
    return pids;
  }

  bool ServerRegistered() {
    const auto section = Section();
    // A server counts as registered once slot 0 holds its window handle.
    return section && section->ServerData()->GetWindowHandle(0) != 0;
  }

  void InstallFakeServer(bool registers) {
    // The program at FAKE_SERVER is installed as the driver's server. The register file makes it
    // register in the section; tests that pass false see no registration.
    drvtest::fs::copy_file(FAKE_SERVER, dir_ / "drv/Ferrowick_V30.srv");
    if (registers) drvtest::WriteFile(dir_ / "drv/register", "");
  }

  drvtest::Namespace ns_;
  drvtest::TempDir dir_;
  std::unique_ptr<kernel::DriverModule> module_;
  platform::win::HWND window_ = 0;
  // The host window's answer to value blocks; ValueBlockCode accepts them.
  platform::win::LRESULT answer_ = driver::ValueBlockCode;
  int blocksSeen_ = 0;
  std::vector<std::pair<int32_t, float>> values_;
  bool initialised_ = false;
  std::function<void()> pumped_;
  std::function<void()> inBlock_;  // runs inside the handler of the next value block
};

TEST_F(DriverModule, ResultCodesAroundInitialisation) {
  driver::TDrvWriteBlock empty{0, 0};
  // Before Init, the exports that need a driver answer -5 and Setup answers 0; ReadDataDrv and
  // Sinhronize answer -7 both before and after Init.
  EXPECT_EQ(module_->DoneDeviceDrv(), -5);
  EXPECT_EQ(module_->RunDeviceDrv(), -5);
  EXPECT_EQ(module_->StopDeviceDrv(), -5);
  EXPECT_EQ(module_->WriteDataDrv(&empty, 1), -5);
  EXPECT_EQ(module_->ShowState(window_), -5);
  EXPECT_EQ(module_->SetupDeviceDrv(window_), 0);
  EXPECT_EQ(module_->ReadDataDrv(1, 2), -7);
  EXPECT_EQ(module_->Sinhronize(3), -7);
  EXPECT_EQ(module_->GetErrorStr(1, 2, 3), 0);
  module_->ShowLogList(0);
  module_->About(window_);
  EXPECT_TRUE(drvtest::KernelLog().empty()) << "nothing is logged before initialisation";

  auto& model = kernel::KernelModel::Instance();
  const int32_t opc = model.AddDomain("OPC");
  model.AddVariable(opc, Var(1, "A", "OPC:DEVICE=1;ADDRESS=1"));
  model.AddVariable(opc, Var(2, "B", "OPC:DEVICE=1;ADDRESS=2"));
  Ini("Auto Run Server=0\r\n", {DeviceLine("D", 1, "OPC")});
  ASSERT_EQ(Init(), 0);
  // A second Init while initialised answers -4.
  EXPECT_EQ(Init(), -4);
  EXPECT_EQ(module_->ShowState(window_), 0);
  EXPECT_EQ(module_->ReadDataDrv(0, 0), -7);
  EXPECT_EQ(module_->Sinhronize(0), -7);

  // A count of 0 and a null block both answer -6, and both are logged, giving two entries.
  EXPECT_EQ(module_->WriteDataDrv(&empty, 0), -6);
  EXPECT_EQ(module_->WriteDataDrv(nullptr, 1), -6);
  EXPECT_EQ(drvtest::CountLog(-6, "DLM::Ошибка в параметрах функции."_cp), 2);
  const auto block = Block({2, 999, 1});
  // For ids 2, 999 and 1, the unknown 999 makes the answer -6 without a third log entry, yet 2 and
  // 1 are queued.
  EXPECT_EQ(module_->WriteDataDrv(reinterpret_cast<driver::TDrvWriteBlock*>(const_cast<uint8_t*>(block.data())), 1), -6);
  EXPECT_EQ(drvtest::CountLogCode(-6), 2) << "an unknown Id is answered, not logged";
  // The known ones were queued in order and reach the batch.
  auto section = Section();
  ASSERT_NE(section, nullptr);
  // GetReady of 1 marks the batch the driver filled; it holds 2 and then 1, in block order, with
  // the value 1.5.
  ASSERT_TRUE(WaitPumping([&] { return section->Commands()->GetReady() == 1; }, 20000));
  exchange::TCommandBlock copy;
  ASSERT_TRUE(section->Commands()->CopyBlock(copy));
  ASSERT_EQ(copy.CommandCount(), 2);
  EXPECT_EQ(copy.Commands[0].Id, 2);
  EXPECT_EQ(copy.Commands[1].Id, 1);
  EXPECT_EQ(copy.Commands[0].Value, 1.5f);
}

TEST_F(DriverModule, DeviceInfoBytesAndPrefixList) {
  kernel::KernelModel::Instance().AddDomain("ABC");
  kernel::KernelModel::Instance().AddDomain("OPC");
  Ini("Auto Run Server=0\r\n", {DeviceLine("1", 1, "abc"), DeviceLine("2", 1, "OPC"), DeviceLine("3", 2, "opc"),
                                DeviceLine("4", 3, "")});
  ASSERT_EQ(Init(true), 0);
  driver::TDrvDeviceInfo info;
  // Every byte is 0xCC first, so the checks below show what GetDeviceInfo wrote, the zero padding
  // included.
  std::memset(&info, 0xCC, sizeof info);
  EXPECT_EQ(module_->GetDeviceInfo(&info), 0);
  const uint8_t guid[16] = {0x45, 0xE9, 0xEE, 0x15, 0x47, 0xB4, 0x59, 0x46,
                            0xAB, 0xE2, 0x8E, 0x4F, 0xF2, 0xBB, 0xFC, 0x65};
  EXPECT_EQ(std::memcmp(info.DriverGUID, guid, 16), 0);
  const std::string_view description = "Драйвер поддержки OPC серверов. Версия 3.0"_cp;
  EXPECT_EQ(std::string(info.Description), description);
  for (size_t i = description.size(); i < sizeof info.Description; ++i) ASSERT_EQ(info.Description[i], 0);
  EXPECT_EQ(std::vector<int32_t>(info.Values, info.Values + 6), (std::vector<int32_t>{-1, -1, -1, 0, 100, 100}));
  // The prefixes abc, OPC and opc merge into one upper-case entry each, with every entry between
  // colons. ":ABC::OPC:" is 10 characters, and the field is zero after them.
  EXPECT_EQ(std::string(info.PrefixList), ":ABC::OPC:");
  for (size_t i = 10; i < sizeof info.PrefixList; ++i) ASSERT_EQ(info.PrefixList[i], 0);
  // The empty prefix adds no entry and is logged once with -3.
  EXPECT_EQ(drvtest::CountLog(-3, "DLM::Устройству приписан пустой префикс."_cp), 1);
  EXPECT_EQ(drvtest::CountLogCode(-3), 1);
  EXPECT_EQ(Section(), nullptr) << "configuration-only mode makes no section";
  // In configuration-only mode Run, Stop and Done still answer 0, and a second Done answers -5.
  EXPECT_EQ(module_->RunDeviceDrv(), 0);
  EXPECT_EQ(module_->StopDeviceDrv(), 0);
  EXPECT_EQ(Done(), 0);
  EXPECT_EQ(module_->DoneDeviceDrv(), -5);
}

TEST_F(DriverModule, DeviceLineWithoutPrefixServesOPCAfterEveryInitialisation) {
  kernel::KernelModel::Instance().AddDomain("ABC");
  kernel::KernelModel::Instance().AddDomain("OPC");
  // The second line has no Prefix, so its device serves OPC.
  Ini("Auto Run Server=0\r\n", {DeviceLine("1", 1, "abc"), "Name=2" + kEsc + "DeviceAddress=1"});
  // Two rounds show that Done followed by a new Init builds the same list again.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(Init(true), 0);
    driver::TDrvDeviceInfo info;
    EXPECT_EQ(module_->GetDeviceInfo(&info), 0);
    EXPECT_EQ(std::string(info.PrefixList), ":ABC::OPC:") << "round " << round;
    EXPECT_EQ(Done(), 0);
  }
  EXPECT_EQ(drvtest::CountLogCode(0), 0) << "every domain loads";
}

TEST_F(DriverModule, SectionAfterInitRunAndStop) {
  auto& model = kernel::KernelModel::Instance();
  const int32_t opc = model.AddDomain("OPC");
  model.AddVariable(opc, Var(1, "Level", "OPC:DEVICE=1;ADDRESS=1", 2.5f));
  // The values given here are the ones the section's rows start from, as the row checks show.
  model.AddVariable(opc, Var(2, "Flow", "OPC:DEVICE=1;ADDRESS=2", 7.0f, 0.1f));
  model.AddVariable(0, Var(71, "LINK_1", ""));
  // " link_1 " is trimmed and matched to LINK_1 without regard to case; CMD_1 is no kernel
  // variable.
  Ini("Auto Run Server=0\r\n", {DeviceLine("D", 1, "OPC", " link_1 ", "CMD_1")});
  ASSERT_EQ(Init(), 0);
  auto section = Section();
  ASSERT_NE(section, nullptr) << "the section is sized for exactly the stored records";
  // Sized for the two rows the kernel has.
  EXPECT_EQ(section->ViewSize(), exchange::SectionSize(2));
  EXPECT_EQ(section->HalvorstenInfo()->GetDescription(), "Драйвер поддержки OPC серверов. Версия 3.0"_cp);
  // The state is 1 after Init, 2 while running and 3 after Stop.
  EXPECT_EQ(section->HalvorstenInfo()->GetState(), 1);
  EXPECT_EQ(platform::os::LoadShortString(section->HalvorstenInfo()->Block(), 513), ":OPC:");
  ASSERT_EQ(section->DMLVariables()->Count(), 2);
  std::map<int32_t, exchange::TDMLVariable> rows;
  for (int32_t i = 0; i < 2; ++i) {
    exchange::TDMLVariable row;
    ASSERT_TRUE(section->DMLVariables()->GetItem(i, row));
    rows[row.Info.Id] = row;
  }
  EXPECT_EQ(rows[1].Value, 2.5f);
  EXPECT_EQ(rows[1].SentValue, 2.5f);
  EXPECT_EQ(rows[2].Value, 7.0f);
  EXPECT_EQ(std::string(rows[2].Info.Name), "Flow");
  ASSERT_EQ(section->DynemicVariables()->Count(), 2);
  exchange::TDynemicItem link, command;
  ASSERT_TRUE(section->DynemicVariables()->GetItem(0, link));
  ASSERT_TRUE(section->DynemicVariables()->GetItem(1, command));
  EXPECT_EQ(exchange::ShortStringOf(link.Name), "LINK_1");
  EXPECT_EQ(link.Info.Id, 71);
  EXPECT_EQ(exchange::ShortStringOf(command.Name), "CMD_1");
  EXPECT_EQ(command.Info.Id, -100) << "unknown to the kernel";
  for (exchange::TTerminalClass* t : {section->Terminal1(), section->Terminal2(), section->Terminal3()}) {
    EXPECT_EQ(t->GetCounter(), 1);
    EXPECT_EQ(t->GetOwnerId(), -1);
  }
  // The undescribed CMD_1 is logged once, with code 0.
  EXPECT_EQ(drvtest::CountLog(0, "Динамический тег CMD_1 не описан."_cp), 1);

  // The link tag is sent at once, at 0.
  EXPECT_TRUE(ValueArrived(71, 0.0f));
  EXPECT_EQ(module_->RunDeviceDrv(), 0);
  EXPECT_EQ(section->HalvorstenInfo()->GetState(), 2);

  // Heartbeat: advancing, and 0 after 65535.
  const int32_t beat = section->HalvorstenInfo()->GetTransactionId();
  // The transaction id is the heartbeat the thread advances; once set to 65535 it wraps to small
  // values.
  EXPECT_TRUE(WaitPumping([&] { return section->HalvorstenInfo()->GetTransactionId() > beat + 10; }, 20000));
  section->HalvorstenInfo()->SetTransactionId(65535);
  EXPECT_TRUE(WaitPumping([&] { return section->HalvorstenInfo()->GetTransactionId() < 1000; }, 20000));

  // A value the server writes and publishes reaches the kernel.
  section->DMLVariables()->SetValue(1, 7.5f, platform::os::Now());
  section->DMLVariables()->BumpChangeCounter();
  EXPECT_TRUE(ValueArrived(2, 7.5f));
  EXPECT_EQ(module_->StopDeviceDrv(), 0);
  EXPECT_EQ(section->HalvorstenInfo()->GetState(), 3);
  const int32_t stopped = section->HalvorstenInfo()->GetTransactionId();
  // A 50 ms wait with no condition, long enough for a running thread to move the id.
  WaitPumping([] { return false; }, 50);
  EXPECT_EQ(section->HalvorstenInfo()->GetTransactionId(), stopped) << "the thread has ended";
  EXPECT_EQ(module_->RunDeviceDrv(), 0);
  EXPECT_TRUE(WaitPumping([&] { return section->HalvorstenInfo()->GetTransactionId() != stopped; }, 20000))
      << "run after stop starts the thread again";
}

TEST_F(DriverModule, SectionLeavesOutRecordsTheKernelNoLongerHas) {
  auto& model = kernel::KernelModel::Instance();
  const int32_t opc = model.AddDomain("OPC");
  model.AddVariable(opc, Var(1, "Level", "OPC:DEVICE=1;ADDRESS=1"));
  model.AddVariable(opc, Var(2, "Flow", "OPC:DEVICE=1;ADDRESS=2"));
  model.AddVariable(opc, Var(3, "Gone", "OPC:DEVICE=1;ADDRESS=3"));
  ASSERT_TRUE(model.ForgetVariable(3));
  Ini("Auto Run Server=0\r\n", {DeviceLine("D", 1, "OPC")});
  ASSERT_EQ(Init(), 0);
  auto section = Section();
  ASSERT_NE(section, nullptr) << "the server side places every block where the driver put it";
  EXPECT_EQ(section->ViewSize(), exchange::SectionSize(2));
  EXPECT_EQ(section->DMLVariables()->Count(), 2);
}

TEST_F(DriverModule, RefusedBlockIsSentAgain) {
  OneLinkDevice();
  // Any answer other than ValueBlockCode refuses the block.
  answer_ = 1;
  const uint32_t start = GetTickCount();
  ASSERT_EQ(Init(), 0);
  // Sent again every cycle, logged the first time and then at most once a
  // second.
  ASSERT_TRUE(WaitPumping([&] { return blocksSeen_ >= 100; }, 10000));
  // The elapsed time is counted from before Init, so it covers every refusal.
  const uint32_t elapsed = TickDiff(GetTickCount(), start);
  EXPECT_GE(drvtest::CountLog(11, "DLM::Данные не могут быть отосланы ядру Halvorsten."_cp), 1);
  // The first refusal is logged, and after that at most one a second: within 2500 ms, at most 3
  // entries.
  EXPECT_LE(drvtest::CountLogCode(11), static_cast<int>(elapsed / 1000 + 1)) << blocksSeen_ << " refusals";
  // Refused blocks are not recorded.
  EXPECT_TRUE(values_.empty());
  answer_ = driver::ValueBlockCode;
  EXPECT_TRUE(ValueArrived(71, 0.0f));
}

TEST_F(DriverModule, DoneWhileTheThreadIsSendingToTheKernel) {
  OneLinkDevice();
  answer_ = 0;  // refused: the thread sends every cycle
  ASSERT_EQ(Init(), 0);
  ASSERT_TRUE(WaitPumping([&] { return blocksSeen_ > 3; }, 20000));
  EXPECT_EQ(Done(), 0) << "the thread ended; a Done that gives up answers -5";
  EXPECT_EQ(Section(), nullptr) << "done closes the section";
  // After Done, Run answers -5 until a new Init.
  EXPECT_EQ(module_->RunDeviceDrv(), -5);
  // A new initialisation builds everything again.
  answer_ = driver::ValueBlockCode;
  ASSERT_EQ(Init(), 0);
  EXPECT_NE(Section(), nullptr);
  EXPECT_TRUE(ValueArrived(71, 0.0f));
  EXPECT_EQ(Done(), 0);
}

// A kernel window on a thread of its own whose first value block blocks
// until released: the driver thread hangs in the send.
class HangingKernelWindow {
 public:
  HangingKernelWindow() {
    // The window lives on its own thread, so the driver's send to it holds that thread's handler
    // and not the test thread.
    thread_ = std::thread([this] {
      const platform::win::HWND window = platform::win::AllocateHWnd(
          [this](platform::win::HWND, platform::win::UINT m, platform::win::WPARAM, platform::win::LPARAM) {
            if (m != kMessage) return platform::win::LRESULT{0};
            entered_ = true;
            // The handler holds the send for up to 60000 sleeps of one millisecond or until
            // released, then accepts the block.
            for (int i = 0; i < 60000 && !released_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return static_cast<platform::win::LRESULT>(driver::ValueBlockCode);
          });
      handle_ = window;
      // Pumps for up to 120 s, until the destructor sets ended_.
      WaitPumping([this] { return ended_.load(); }, 120000);
      platform::win::DestroyWindow(window);
    });
    // The window exists within 20 s, or Handle() stays 0.
    for (int i = 0; i < 20000 && handle_ == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HangingKernelWindow() {
    // Released first, so a send still held returns before the thread is told to end; join then
    // waits for the thread.
    released_ = true;
    ended_ = true;
    thread_.join();
  }
  platform::win::HWND Handle() const { return handle_; }
  bool Entered() const { return entered_; }
  void Release() { released_ = true; }

 private:
  // Atomic because the window's thread writes it and the test thread reads it.
  std::atomic<platform::win::HWND> handle_{0};
  std::atomic<bool> entered_{false};
  std::atomic<bool> released_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

void DriverModule::InitStuckInTheFirstSend(HangingKernelWindow& kernelWindow) {
  OneLinkDevice();
  // Handle() stays 0 when the window did not appear within 20 s.
  ASSERT_NE(kernelWindow.Handle(), 0u);
  ASSERT_EQ(Init(false, kernelWindow.Handle()), 0);
  // Entered means the driver thread is now held in its first send.
  ASSERT_TRUE(WaitPumping([&] { return kernelWindow.Entered(); }, 20000));
}

TEST_F(DriverModule, DoneGivesUpOnAThreadThatDoesNotEndAndNothingIsReplacedUnderIt) {
  HangingKernelWindow kernelWindow;
  ASSERT_NO_FATAL_FAILURE(InitStuckInTheFirstSend(kernelWindow));
  EXPECT_EQ(Done(), -5) << "the thread did not end within 10 s";
  EXPECT_EQ(drvtest::CountLog(-1, "DLM::Поток драйвера не завершился."_cp), 1);
  EXPECT_EQ(module_->RunDeviceDrv(), -5);
  EXPECT_EQ(Init(), -4) << "refused while the thread lives: it still uses its objects";
  EXPECT_NE(Section(), nullptr) << "the section the thread uses stays";

  kernelWindow.Release();
  // Init is tried again while pumping, until the released thread has ended.
  ASSERT_TRUE(WaitPumping([&] { return Init() == 0; }, 20000)) << "accepted once the thread has ended";
  auto section = Section();
  ASSERT_NE(section, nullptr);
  EXPECT_TRUE(ValueArrived(71, 0.0f)) << "the new initialisation works with its own objects";
  EXPECT_EQ(module_->StopDeviceDrv(), 0);
  EXPECT_EQ(Done(), 0);
}

TEST_F(DriverModule, DoneWithoutStopClosesTheServerAlsoWhenItGivesUpOnTheThread) {
  InstallFakeServer(true);
  const auto serverRegistered = [this] { return ServerRegistered(); };
  // An empty general part leaves Auto Run Server at its default, so the driver starts the server.
  OneLinkDevice("");
  ASSERT_EQ(Init(), 0);
  ASSERT_TRUE(WaitPumping(serverRegistered, 20000));
  // Done with a registered server ends it, as the wait for no child processes shows.
  EXPECT_EQ(Done(), 0);
  EXPECT_TRUE(WaitPumping([] { return platform::os::PendingChildCount() == 0; }, 20000)) << "the server ended";

  HangingKernelWindow kernelWindow;
  ASSERT_NE(kernelWindow.Handle(), 0u);
  ASSERT_EQ(Init(false, kernelWindow.Handle()), 0);
  // No entry with code -1: the first Init's section was free again.
  EXPECT_EQ(drvtest::CountLogCode(-1), 0) << "no server of the first initialisation held the section";
  ASSERT_TRUE(WaitPumping([&] { return kernelWindow.Entered() && serverRegistered(); }, 20000));
  EXPECT_EQ(Done(), -5) << "the thread hangs in its send";
  EXPECT_TRUE(WaitPumping([] { return platform::os::PendingChildCount() == 0; }, 20000)) << "the server ended";
  {
    const auto section = Section();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->HalvorstenInfo()->GetState(), 3) << "no running state is left without a thread";
  }
  kernelWindow.Release();
  EXPECT_TRUE(WaitPumping([&] { return Init() == 0; }, 20000));
  EXPECT_NE(Section(), nullptr);
  EXPECT_EQ(drvtest::CountLogCode(-1), 1) << "only the thread that did not end";
}

TEST_F(DriverModule, DoneAndStopInsideTheValueHandlerAreRefusedAtOnce) {
  OneLinkDevice();
  std::vector<int32_t> nested;
  // Runs on the test thread inside the window handler while it handles a value block, that is,
  // while the driver thread waits in its send.
  inBlock_ = [&] { nested = {module_->DoneDeviceDrv(), module_->StopDeviceDrv()}; };
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(module_->RunDeviceDrv(), 0);
  ASSERT_TRUE(WaitPumping([&] { return !nested.empty(); }, 20000));
  EXPECT_EQ(nested, std::vector<int32_t>(2, -8));
  const auto section = Section();
  ASSERT_NE(section, nullptr);
  // Both calls were refused with -8, and the running state stays as it was.
  EXPECT_EQ(section->HalvorstenInfo()->GetState(), 2) << "nothing changed";
  const int32_t beat = section->HalvorstenInfo()->GetTransactionId();
  EXPECT_TRUE(WaitPumping([&] { return section->HalvorstenInfo()->GetTransactionId() != beat; }, 20000))
      << "the thread goes on";
  EXPECT_EQ(module_->StopDeviceDrv(), 0);
  EXPECT_EQ(Done(), 0);
}

TEST_F(DriverModule, InitAndRunWithoutAThreadAnswerAnError) {
  OneLinkDevice();
  // Makes the next thread start fail, so Init cannot start the driver thread.
  platform::os::FailThreadStarts(1);
  EXPECT_EQ(Init(), -8);
  EXPECT_EQ(drvtest::CountLog(-1, "DLM::Поток драйвера не запущен."_cp), 1);
  EXPECT_EQ(Section(), nullptr) << "nothing of the failed initialisation is left";
  EXPECT_EQ(module_->RunDeviceDrv(), -5);

  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(module_->StopDeviceDrv(), 0);
  platform::os::FailThreadStarts(1);
  // A failed thread start makes Run answer -8 and leaves the state at 3.
  EXPECT_EQ(module_->RunDeviceDrv(), -8);
  const auto section = Section();
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->HalvorstenInfo()->GetState(), 3) << "not running without a thread";
  EXPECT_EQ(module_->RunDeviceDrv(), 0);
  EXPECT_TRUE(ValueArrived(71, 0.0f));
  // Each failed start is logged once.
  EXPECT_EQ(drvtest::CountLog(-1, "DLM::Поток драйвера не запущен."_cp), 2);
}

// A kernel that exits or unloads the module without Done, its driver thread
// stuck in a send to the kernel's own thread, or after a Done that gave up:
// the process ends at once and cleanly.
TEST_F(DriverModule, KernelThatEndsWithoutDoneEndsAtOnce) {
  // The threadsafe style runs each death test in a freshly started process, which a parent that
  // already has threads needs.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  OneLinkDevice();
  // In one pass the kernel exits from inside the value handler; in the other it first unloads the
  // module.
  for (const bool unload : {false, true}) {
    EXPECT_EXIT(
        {
          inBlock_ = [&] {
            if (unload) module_.reset();
            // The section's name goes first: the child leaves nothing behind.
            drvtest::fs::remove("/dev/shm" + platform::os::SectionPosixName(exchange::kSectionName));
            // Exit code 0 reaches the parent only if a value block came and the exit completed
            // while the driver thread was in its send.
            std::exit(0);
          };
          if (Init() == 0) WaitPumping([] { return false; }, 20000);
          std::exit(1);
        },
        ::testing::ExitedWithCode(0), "")
        << (unload ? "unloaded, then exited" : "exited");
  }
  // After a Done that gave up, the module is destroyed while its thread is still in the send, and
  // the thread ends once released. A new module must then initialise, stop and end, or the child
  // exits with 1.
  EXPECT_EXIT(
      {
        HangingKernelWindow kernelWindow;
        InitStuckInTheFirstSend(kernelWindow);
        if (Done() != -5) std::exit(1);
        module_.reset();
        kernelWindow.Release();
        // The stray thread ends in the module's code, which stays loaded.
        module_ = std::make_unique<kernel::DriverModule>(FW_OUT_DIR "/Ferrowick_V30.dlm");
        const bool accepted = WaitPumping([&] { return Init() == 0; }, 20000);
        std::exit(accepted && module_->StopDeviceDrv() == 0 && Done() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DriverModule, CallsNestedInStopsWaitAreRefusedAndRunRestartsAThreadStopGaveUpOn) {
  HangingKernelWindow kernelWindow;
  ASSERT_NO_FATAL_FAILURE(InitStuckInTheFirstSend(kernelWindow));
  auto section = Section();
  ASSERT_NE(section, nullptr);

  std::vector<int32_t> nested;
  // Runs inside Stop's wait: every export called there, and Done called from another of the
  // kernel's threads, answers -8.
  WhenPumped([&] {
    nested = {module_->DoneDeviceDrv(), module_->RunDeviceDrv(), module_->StopDeviceDrv(), Init(),
              module_->ShowState(window_)};
    std::thread([&] { nested.push_back(module_->DoneDeviceDrv()); }).join();  // another of the kernel's threads
  });
  EXPECT_EQ(module_->StopDeviceDrv(), 0) << "gives up on the stuck thread after 10 s";
  EXPECT_EQ(nested, std::vector<int32_t>(6, -8));

  // Run waits for the stuck thread, which the kernel lets go meanwhile,
  // and starts a new one.
  WhenPumped([&] { kernelWindow.Release(); });
  EXPECT_EQ(module_->RunDeviceDrv(), 0);
  const int32_t beat = section->HalvorstenInfo()->GetTransactionId();
  EXPECT_TRUE(WaitPumping([&] { return section->HalvorstenInfo()->GetTransactionId() != beat; }, 20000))
      << "a driver thread runs after Run";
  // This Stop and Run write no entry with code -1.
  EXPECT_EQ(drvtest::CountLogCode(-1), 0);
}

TEST_F(DriverModule, CallsNestedInInitAndSetupChangeNothing) {
  auto& model = kernel::KernelModel::Instance();
  model.AddVariable(model.AddDomain("OPC"), Var(1, "A", "OPC:DEVICE=1;ADDRESS=1"));
  // The empty prefix is logged while the tag list is being filled, and the
  // kernel writes from its log sink.
  Ini("Auto Run Server=0\r\n", {DeviceLine("E", 1, ""), DeviceLine("D", 1, "OPC")});
  auto block = Block({1});
  auto* write = reinterpret_cast<driver::TDrvWriteBlock*>(block.data());
  std::vector<int32_t> duringInit;
  // The kernel's log sink calls WriteDataDrv when it sees the -3 entry for the empty prefix, which
  // is written during Init.
  model.SetSinks(
      [&](const driver::TLogItem& item) {
        if (item.Code == -3) duringInit.push_back(module_->WriteDataDrv(write, 1));
      },
      nullptr, nullptr);
  ASSERT_EQ(Init(true), 0);
  // The sinks are removed so that later log entries write nothing.
  model.SetSinks(nullptr, nullptr, nullptr);
  EXPECT_EQ(duringInit, std::vector<int32_t>{-5}) << "no write into a half-filled tag list";
  // After a configuration-only Init the write is accepted, but with no section it cannot be
  // carried out.
  EXPECT_EQ(module_->WriteDataDrv(write, 1), driver::DLM_COMMAND_NOT_EXECUTED) << "served, and given up: no section";

  std::vector<int32_t> duringSetup;
  // Inside the setup dialog Done is refused with -8 and a nested Setup answers 0. Clicking
  // OkBitBtn closes the dialog, after which Setup answers 1 and saves the list.
  platform::ui::THeadlessDriver::AnswerNextModal([&](platform::ui::TCustomForm& form) {
    duringSetup = {module_->DoneDeviceDrv(), module_->SetupDeviceDrv(window_)};
    platform::ui::THeadlessDriver::Click(platform::ui::THeadlessDriver::FindIn(&form, "OkBitBtn"));
  });
  EXPECT_EQ(module_->SetupDeviceDrv(window_), 1);
  EXPECT_EQ(duringSetup, (std::vector<int32_t>{-8, 0}));
  EXPECT_NE(drvtest::ReadFile(dir_ / "drv/Ferrowick_V30.ini").find("Device_Count=2"), std::string::npos)
      << "saved from the device list Done left alone";
  EXPECT_EQ(Done(), 0);
}

TEST_F(DriverModule, ServerCommandLineAndWatchdog) {
  InstallFakeServer(false);
  // An empty device list, with Auto Run Server left at its default, so the server is started.
  Ini("Check Server Interval=0\r\n", {});
  const uint32_t start = GetTickCount();
  ASSERT_EQ(Init(), 0);
  ASSERT_TRUE(WaitPumping([&] { return ServerStarts().size() >= 1; }, 20000));
  const std::string drv = dir_ / "drv";
  // The command line is the server's path, 0 and the settings file, separated by tabs; the
  // trailing "\r" is the CRLF line end the file keeps.
  EXPECT_EQ(ServerStarts()[0], drv + "/Ferrowick_V30.srv\t0\t" + drv + "/Ferrowick_V30.ini\r");
  // A server that never registers is started again once a second (an
  // interval of 0 reads as 1), and the third attempt is logged.
  ASSERT_TRUE(WaitPumping([&] { return ServerStarts().size() >= 3; }, 10000));
  // Three starts, at about 0, 1 and 2 seconds, take at least 1900 ms.
  EXPECT_GE(TickDiff(GetTickCount(), start), 1900u);
  EXPECT_TRUE(WaitPumping([] { return drvtest::CountLogCode(-1) > 0; }, 20000));
  EXPECT_EQ(drvtest::CountLog(-1, "DLM::Ошибка запуска сервера доступа к устройству."_cp), 1);
  EXPECT_EQ(module_->StopDeviceDrv(), 0);
  // After the first start, at most one start a second.
  EXPECT_LE(ServerStarts().size(), static_cast<size_t>(TickDiff(GetTickCount(), start) / 1000 + 1));
}

TEST_F(DriverModule, NoServerWithoutAutoRun) {
  InstallFakeServer(false);
  Ini("Auto Run Server=0\r\nCheck Server Interval=1\r\n", {});
  ASSERT_EQ(Init(), 0);
  WaitPumping([] { return false; }, 1500);
  // With Auto Run Server=0 there is no start within 1.5 s, although the interval is 1.
  EXPECT_TRUE(ServerStarts().empty());
}

TEST_F(DriverModule, StopClosesTheServerAndSkipsStaleSlots) {
  InstallFakeServer(true);
  Ini("", {});
  ASSERT_EQ(Init(), 0);
  auto section = Section();
  ASSERT_NE(section, nullptr);
  // Slot 0 holds the window of the registered server.
  ASSERT_TRUE(WaitPumping([&] { return section->ServerData()->GetWindowHandle(0) != 0; }, 10000));
  // A slot left by a server that died: its handle is no window any more.
  const platform::win::HWND dead = platform::win::AllocateHWnd(
      [](platform::win::HWND, platform::win::UINT, platform::win::WPARAM, platform::win::LPARAM) { return 0; });
  // Destroyed at once, so its handle names no window.
  platform::win::DestroyWindow(dead);
  // Writes slot 3 as this process's own, then sets the slot index back.
  exchange::ServerIndex = 3;
  section->ServerData()->SetOwnWindowHandle(static_cast<int32_t>(dead));
  section->ServerData()->SetOwnProcessId(99999);
  exchange::ServerIndex = -1;

  const uint32_t start = GetTickCount();
  EXPECT_EQ(module_->StopDeviceDrv(), 0);
  EXPECT_LT(TickDiff(GetTickCount(), start), 10000u) << "a wait on the stale slot lasts its full 10 s";
  EXPECT_EQ(section->ServerData()->GetWindowHandle(0), 0) << "the server cleared its slot on WM_CLOSE";
  EXPECT_EQ(ServerStarts().size(), 1u);
  // No server had to be ended by force.
  EXPECT_EQ(drvtest::CountLogCode(-1), 0);
  EXPECT_EQ(Done(), 0);
}

const std::string kForcedEnd = std::string("DLM::Сервер доступа к устройству не закрылся и завершён принудительно."_cp);
const std::string kSectionHeld =
    std::string("DLM::Область обмена занята другим процессом. Драйвер работает без обмена с сервером."_cp);

// Stops a server as one stuck in a call looks; SIGKILL at the end in case
// the driver did not end it.
class FrozenServer {
 public:
  explicit FrozenServer(uint32_t pid) : pid_(static_cast<pid_t>(pid)) {
    // SIGSTOP is sent only when kill_guard::IsOwnChild accepts the pid, and Frozen answers whether
    // it was sent.
    frozen_ = kill_guard::SignalIf(pid_, SIGSTOP, kill_guard::IsOwnChild);
  }
  // The kill at the end comes whether or not the driver already ended the server.
  ~FrozenServer() { kill_guard::KillChild(pid_); }
  // Not copyable, so one object stops and kills one process.
  FrozenServer(const FrozenServer&) = delete;
  FrozenServer& operator=(const FrozenServer&) = delete;
  bool Frozen() const { return frozen_; }

 private:
  pid_t pid_;
  bool frozen_ = false;
};

TEST_F(DriverModule, StopAndDoneEndEveryServerTheyStartedAlsoOneThatDoesNotClose) {
  InstallFakeServer(true);
  // The hold file keeps the server from registering.
  drvtest::WriteFile(dir_ / "drv/hold", "");  // still starting: not registered
  OneLinkDevice("Check Server Interval=3600\r\n");
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(module_->RunDeviceDrv(), 0);
  // One start, seen through its pid.
  ASSERT_TRUE(WaitPumping([&] { return ServerPids().size() == 1; }, 20000));
  EXPECT_EQ(module_->StopDeviceDrv(), 0);
  EXPECT_FALSE(platform::os::IsProcessAlive(ServerPids()[0])) << "a server not registered yet is ended too";
  EXPECT_EQ(drvtest::CountLog(-1, kForcedEnd), 1);

  // Without the hold file, the server that Run starts registers.
  drvtest::fs::remove(dir_ / "drv/hold");
  ASSERT_EQ(module_->RunDeviceDrv(), 0);
  ASSERT_TRUE(WaitPumping([&] { return ServerRegistered(); }, 20000));
  // The pid in slot 0 belongs to the registered server, the one frozen below.
  const auto pid = static_cast<uint32_t>(Section()->ServerData()->GetProcessId(0));
  {
    const FrozenServer frozen(pid);
    ASSERT_TRUE(frozen.Frozen());
    EXPECT_EQ(Done(), 0) << "without Stop";
  }
  EXPECT_FALSE(platform::os::IsProcessAlive(pid)) << "a registered server that does not close is ended by force";
  EXPECT_EQ(drvtest::CountLog(-1, kForcedEnd), 2);

  // A new initialisation in the same kernel owns the section and gets values.
  values_.clear();
  // values_ is cleared so that only the new Init's values count.
  ASSERT_EQ(Init(), 0);
  EXPECT_TRUE(ValueArrived(71, 0.0f));
  EXPECT_TRUE(WaitPumping([&] { return ServerRegistered(); }, 20000));
  // Only the two forced ends: no entry says the section was held.
  EXPECT_EQ(drvtest::CountLogCode(-1), 2) << "nothing held the section";
}

TEST_F(DriverModule, RunAfterStopStartsTheServerAtOnce) {
  InstallFakeServer(true);
  // With an interval of 3600 s, a second start during the test can only come from Run itself.
  OneLinkDevice("Check Server Interval=3600\r\n");
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(module_->RunDeviceDrv(), 0);
  ASSERT_TRUE(WaitPumping([&] { return ServerRegistered(); }, 20000));
  ASSERT_EQ(module_->StopDeviceDrv(), 0);
  // Stop's WM_CLOSE makes the server leave its slot before Stop returns.
  EXPECT_FALSE(ServerRegistered()) << "closed at WM_CLOSE";
  ASSERT_EQ(module_->RunDeviceDrv(), 0);
  EXPECT_TRUE(WaitPumping([&] { return ServerRegistered(); }, 20000)) << "not an interval later";
  EXPECT_EQ(ServerPids().size(), 2u);
  EXPECT_EQ(drvtest::CountLogCode(-1), 0);
}

TEST_F(DriverModule, InitEndsAServerWithoutDriverThatDoesNotCloseNeverOneWhoseDriverLives) {
  InstallFakeServer(true);
  OneLinkDevice();
  // Another driver's section exists before Init; a server started by hand registers in it and is
  // then frozen.
  auto otherDriver = exchange::TIntercomInterface::Create(exchange::kSectionName, 0);
  ASSERT_TRUE(otherDriver->IsAttached());
  platform::os::ProcessIdentity server;
  ASSERT_TRUE(platform::os::CreateProcess("\"" + (dir_ / "drv/Ferrowick_V30.srv") + "\"", &server));
  ASSERT_TRUE(WaitPumping([&] { return otherDriver->ServerData()->GetWindowHandle(0) != 0; }, 20000));
  const FrozenServer frozen(server.Pid);
  ASSERT_TRUE(frozen.Frozen());

  ASSERT_EQ(Init(), 0);
  // While the other driver lives, Init works without a section, leaves the server alone and logs
  // that the section is held.
  EXPECT_EQ(drvtest::CountLog(-1, kSectionHeld), 1) << "its driver lives";
  EXPECT_EQ(Done(), 0);
  EXPECT_TRUE(platform::os::IsProcessAlive(server));

  otherDriver.reset();  // gone: the frozen server alone holds the section
  ASSERT_EQ(Init(), 0);
  // With the other driver gone, Init ends the frozen server by force, logs with code 0 that the
  // section was made anew, and owns the new section.
  EXPECT_FALSE(platform::os::IsProcessAlive(server));
  EXPECT_EQ(drvtest::CountLog(-1, kForcedEnd), 1);
  EXPECT_EQ(drvtest::CountLog(0, "DLM::Область обмена была занята сервером без драйвера. Сервер закрыт, область "
                                 "обмена создана заново."_cp),
            1);
  EXPECT_EQ(drvtest::CountLog(-1, kSectionHeld), 1);
  EXPECT_TRUE(ValueArrived(71, 0.0f)) << "values flow";
}

TEST_F(DriverModule, WritesToManyDevicesAllArriveAndADropIsReported) {
  auto& model = kernel::KernelModel::Instance();
  const int32_t opc = model.AddDomain("OPC");
  std::vector<std::string> devices;
  std::vector<int32_t> written;
  // Thirteen devices, each with one written variable (100 + d) and a command tag CMD_d (kernel
  // variable 200 + d).
  for (int32_t d = 1; d <= 13; ++d) {
    const std::string n = std::to_string(d);
    model.AddVariable(opc, Var(100 + d, "W" + n, "OPC:DEVICE=" + n + ";ADDRESS=1"));
    model.AddVariable(0, Var(200 + d, "CMD_" + n, ""));
    devices.push_back(DeviceLine("D" + n, d, "OPC", "", "CMD_" + n));
    written.push_back(100 + d);
  }
  Ini("Auto Run Server=0\r\nCommand Interval=60000\r\n", devices);
  ASSERT_EQ(Init(), 0);
  const auto write = [&](const std::vector<int32_t>& ids) {
    auto block = Block(ids);
    return module_->WriteDataDrv(reinterpret_cast<driver::TDrvWriteBlock*>(block.data()), 1);
  };
  // Back to back; the test, as the server, takes batches once all wait:
  // it writes each command, sets the device's CMD_<n> to 1.0 and marks the
  // batch done.
  for (const int32_t id : written) ASSERT_EQ(write({id}), 0);
  auto section = Section();
  ASSERT_NE(section, nullptr);
  exchange::TCommandsList& batch = *section->Commands();
  std::vector<int32_t> taken;
  ASSERT_TRUE(WaitPumping([&] {
    exchange::TCommandBlock block;
    const int32_t device = batch.GetId();
    // A batch is taken only when it is ready; its device number names the command tag that is set
    // to 1.0.
    if (batch.GetReady() == 1 && batch.TakeBlock(device, batch.GetName(), block)) {
      for (int32_t i = 0; i < block.CommandCount(); ++i) taken.push_back(block.Commands[i].Id);
      section->DynemicVariables()->AddOrUpdate("CMD_" + std::to_string(device), true, 1.0f, platform::os::Now());
      batch.MarkDone();
    }
    return taken.size() >= written.size();
  }, 30000)) << taken.size();
  // Batches can come in any device order, so the ids are compared sorted.
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, written);
  // Each device's command tag reaches the kernel as 1.0.
  for (int32_t d = 1; d <= 13; ++d) EXPECT_TRUE(ValueArrived(200 + d, 1.0f)) << "CMD_" << d;

  // Device 1 written faster than its server takes commands: its batch
  // waits, then 11 commands, then one more.
  ASSERT_EQ(write({101}), 0);
  // The batch is ready and no longer taken, so further writes for device 1 stay queued.
  ASSERT_TRUE(WaitPumping([&] { return batch.GetReady() == 1; }, 20000));
  ASSERT_EQ(write(std::vector<int32_t>(11, 101)), 0);
  // Eleven waiting and then a new block: the eleven are dropped, which sets CMD_1 (id 201) to 2.0
  // and logs -8 once.
  ASSERT_EQ(write({101}), 0);
  EXPECT_TRUE(ValueArrived(201, 2.0f));
  EXPECT_EQ(drvtest::CountLogCode(-8), 1);
}

TEST_F(DriverModule, SectionHeldByAnotherStaysDetached) {
  // Another creator holds the section, so the driver works without exchange.
  auto other = exchange::TIntercomInterface::Create(exchange::kSectionName, 0);
  ASSERT_TRUE(other->IsAttached());
  TwoCommandDevices();
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(module_->RunDeviceDrv(), 0);
  WaitPumping([] { return false; }, 100);
  EXPECT_EQ(other->HalvorstenInfo()->GetState(), 0) << "the driver writes nothing into a section it does not own";
  EXPECT_EQ(other->HalvorstenInfo()->GetTransactionId(), 0);
  EXPECT_EQ(other->DynemicVariables()->Count(), 0);
  // No entry about the dynamic-tag limit: the driver adds no dynamic tags to a section it does not
  // own.
  EXPECT_EQ(drvtest::CountLog(0, "DLM:: Превышен лимит доступных динамических тегов."_cp), 0);
  EXPECT_EQ(drvtest::CountLog(-1, kSectionHeld), 1);
  // No server can take a write: given up at once, -8 once per device.
  EXPECT_EQ(Write({101, 102, 101}), driver::DLM_COMMAND_NOT_EXECUTED);
  // Two entries, for devices 1 and 2; the second write for device 1 adds none.
  EXPECT_EQ(drvtest::CountLogCode(-8), 2);
  EXPECT_EQ(module_->StopDeviceDrv(), 0);
  EXPECT_EQ(Done(), 0);
  // Done adds no entry, because nothing was queued.
  EXPECT_EQ(drvtest::CountLogCode(-8), 2) << "nothing was queued";
  // Nor in configuration-only mode.
  ASSERT_EQ(Init(true), 0);
  EXPECT_EQ(Write({102}), driver::DLM_COMMAND_NOT_EXECUTED);
  // A configuration-only driver also gives the write up and logs one more -8.
  EXPECT_EQ(drvtest::CountLogCode(-8), 3);
}

// The 2.0 of the commands a closing server gave up reaches the kernel
// before the next Run's first batch sets 0.0.
TEST_F(DriverModule, WhatAStoppedServerLeftReachesTheKernelBeforeTheNextBatch) {
  TwoCommandDevices();
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(module_->RunDeviceDrv(), 0);
  auto section = Section();
  ASSERT_NE(section, nullptr);
  exchange::TCommandsList& batch = *section->Commands();
  // Sets CMD_1 in the section, as the server reports the device's command state.
  const auto commandState = [&](float value) {
    section->DynemicVariables()->AddOrUpdate("CMD_1", true, value, platform::os::Now());
  };
  // The test is the server of slot 0; at WM_CLOSE it gives up the commands
  // it still holds (2.0), marks the batch done and leaves its slot.
  const platform::win::HWND server = platform::win::AllocateHWnd(
      [&](platform::win::HWND, platform::win::UINT m, platform::win::WPARAM, platform::win::LPARAM) {
        if (m != platform::win::WM_CLOSE) return platform::win::LRESULT{0};
        commandState(2.0f);
        batch.MarkDone();
        section->ServerData()->SetOwnWindowHandle(0);
        section->ServerData()->SetOwnProcessId(0);
        return platform::win::LRESULT{0};
      });
  // Slot 0 is written as this process's own, so Stop sends its WM_CLOSE to the window above.
  exchange::ServerIndex = 0;
  section->ServerData()->SetOwnProcessId(static_cast<int32_t>(platform::os::GetCurrentProcessId()));
  section->ServerData()->SetOwnWindowHandle(static_cast<int32_t>(server));

  // Seventeen commands for device 1, one batch's worth.
  ASSERT_EQ(Write(std::vector<int32_t>(17, 101)), 0);
  exchange::TCommandBlock block;
  ASSERT_TRUE(WaitPumping([&] { return batch.GetReady() == 1 && batch.TakeBlock(1, "OPC", block); }, 20000));
  commandState(1.0f);  // the first command ran
  ASSERT_TRUE(ValueArrived(72, 1.0f));
  // Stop's WM_CLOSE runs the handler above on the test thread while Stop waits.
  ASSERT_EQ(module_->StopDeviceDrv(), 0);
  platform::win::DestroyWindow(server);
  // After Stop the batch is left as MarkDone set it, 3, and is not freed.
  ASSERT_EQ(batch.GetReady(), 3);
  ASSERT_EQ(Write({101}), 0);
  // Cleared so that ValuesOf(72) shows only what follows Run: first the 2.0 the closing server
  // left, then 0.0 as the queued write starts the next batch.
  values_.clear();
  ASSERT_EQ(module_->RunDeviceDrv(), 0);
  ASSERT_TRUE(ValueArrived(72, 0.0f));
  EXPECT_EQ(ValuesOf(72), (std::vector<float>{2.0f, 0.0f}));
}

// A server ended by force in the middle of a batch: the commands it had
// taken are given up, -8 and 2.0.
TEST_F(DriverModule, ABatchHeldByAServerEndedByForceIsGivenUp) {
  InstallFakeServer(true);
  // The take file makes the server take the batch and write its command count to taken.txt.
  drvtest::WriteFile(dir_ / "drv/take", "");
  TwoCommandDevices("Command Interval=60000\r\nCheck Server Interval=3600\r\n");
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(module_->RunDeviceDrv(), 0);
  ASSERT_TRUE(WaitPumping([&] { return ServerRegistered(); }, 20000));
  const auto pid = static_cast<uint32_t>(Section()->ServerData()->GetProcessId(0));
  ASSERT_EQ(Write(std::vector<int32_t>(17, 101)), 0);
  // "17\r\n" appears once the server has taken all seventeen.
  ASSERT_TRUE(WaitPumping([&] { return drvtest::ReadFile(dir_ / "drv/taken.txt") == "17\r\n"; }, 20000));
  {
    const FrozenServer frozen(pid);
    ASSERT_TRUE(frozen.Frozen());
    // Stop finds the server frozen, ends it by force and gives up the batch it held.
    EXPECT_EQ(module_->StopDeviceDrv(), 0);
  }
  EXPECT_EQ(drvtest::CountLog(-1, kForcedEnd), 1);
  EXPECT_EQ(drvtest::CountLogCode(-8), 1) << "one device";
  EXPECT_EQ(Section()->Commands()->GetReady(), 0) << "freed";
  values_.clear();
  ASSERT_EQ(module_->RunDeviceDrv(), 0);
  // The given-up commands reach the kernel as CMD_1 = 2.0 once Run sends.
  EXPECT_TRUE(ValueArrived(72, 2.0f));
}

// Done discards what is queued and what was dropped unreported: -8 once per
// device, in the kernel's log and the log file.
TEST_F(DriverModule, DoneReportsTheWritesItDiscards) {
  TwoCommandDevices();
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(module_->RunDeviceDrv(), 0);
  // Stopped, so the writes stay queued and no batch is taken.
  ASSERT_EQ(module_->StopDeviceDrv(), 0);
  for (int i = 0; i < 11; ++i) ASSERT_EQ(Write({101}), 0);
  // Device 1 has eleven waiting, so this write for device 2 drops them; the drop is not reported
  // while stopped.
  ASSERT_EQ(Write({102}), 0);  // drops device 1's eleven
  ASSERT_EQ(Write({101}), 0);
  EXPECT_EQ(drvtest::CountLogCode(-8), 0);
  // Done reports both the drop and the queue, one -8 per device: two entries.
  ASSERT_EQ(Done(), 0);
  EXPECT_EQ(drvtest::CountLogCode(-8), 2);
  const std::string file = drvtest::ReadFile(dir_ / "proj/Debugger/Ferrowick_V30.log");
  const std::string text = std::string("DLM::Команда не выполнена драйвером."_cp);
  size_t entries = 0;
  // Counts each occurrence of the message in the driver's log file under the project's Debugger
  // directory.
  for (size_t at = file.find(text); at != std::string::npos; at = file.find(text, at + 1)) ++entries;
  EXPECT_EQ(entries, 2u) << file;
}

TEST_F(DriverModule, RemoveDriverKeepsThePathAsGiven) {
  const std::string folder = dir_ / "Mixed/";
  drvtest::fs::create_directories(folder);
  drvtest::WriteFile(folder + "Ferrowick_V30.srv", "x");
  drvtest::WriteFile(folder + "Ferrowick_V30.ini", "x");
  // RemoveDriver deletes the server program and the settings file in the folder given and answers
  // 1.
  EXPECT_EQ(module_->RemoveDriver(0, folder.c_str()), 1);
  EXPECT_FALSE(drvtest::fs::exists(folder + "Ferrowick_V30.srv"));
  EXPECT_FALSE(drvtest::fs::exists(folder + "Ferrowick_V30.ini"));
  EXPECT_EQ(module_->RemoveDriver(0, folder.c_str()), 1) << "nothing to remove is success";
  // A null path also answers 1.
  EXPECT_EQ(module_->RemoveDriver(0, nullptr), 1);
  EXPECT_EQ(module_->InstallDriver(window_, "/src", "/dst"), 0) << "no server program at the source";
}

}  // namespace
