/*
 * Tests the driver thread's parts: the server command line, the repeated-failure log, the
 * hand-over of write batches into the shared command list, the server watch and the thread itself.
 * The fixture builds a kernel model with two devices, creates the shared section and gives each
 * device a command-control tag. It puts the lists, the settings and the section into one context,
 * as the driver's initialisation does. HandleCommands, AbandonBatch and CheckServer are then
 * called with that context. The batch state checks below show 1 after a commit, 2 after the
 * server's TakeBlock, 3 after MarkDone and 0 once reset.
 */
#include "driver/DrvThread.h"

#include "DriverTestSupport.h"
#include "driver/CommandsBuffer.h"
#include "driver/Devices.h"
#include "driver/DrvLog.h"
#include "driver/DynamicTags.h"
#include "driver/ReceivedBuffer.h"
#include "driver/TagTables.h"
#include "exchange/ComonDef.h"
#include "exchange/OPCSharedMemory.h"
#include "platform/os/Process.h"
#include "platform/win/MessageLoop.h"
#include "platform/win/Window.h"

#include <climits>

namespace {

using namespace platform::os::literals;
using namespace std::chrono_literals;
using drvtest::Var;
using platform::os::TestClock;

TEST(ServerLauncher, CommandLineHasOneThenTwoBlanks) {
  // The program is the directory joined with the fixed server file name, with no doubled slash
  // when the directory already ends in one. It is followed by a quoted "0", two blanks and the
  // quoted settings path.
  EXPECT_EQ(driver::ServerCommandLine("/opt/drv", "/opt/drv/Ferrowick_V30.ini"),
            "\"/opt/drv/Ferrowick_V30.srv\" \"0\"  \"/opt/drv/Ferrowick_V30.ini\"");
  EXPECT_EQ(driver::ServerCommandLine("/opt/drv/", "x.ini"), "\"/opt/drv/Ferrowick_V30.srv\" \"0\"  \"x.ini\"");
  // Splitting the line yields exactly three arguments even with blanks inside the quoted paths, so
  // the double blank adds no empty argument.
  const auto argv = platform::os::SplitCommandLine(driver::ServerCommandLine("/a b/", "/a b/F.ini"));
  EXPECT_EQ(argv, (std::vector<std::string>{"/a b/Ferrowick_V30.srv", "0", "/a b/F.ini"}));
}

TEST(RepeatedFailureLog, FirstOfARunThenOncePerInterval) {
  // The interval is 1000 ms; Failed reports whether this failure is to be written to the log.
  driver::TRepeatedFailureLog log(1000);
  struct Step {
    bool Failure;
    uint32_t Tick;
    bool Logged;
  };
  // The run that starts at 0x3EB shows the bound: 0x7D2 is 999 ms later and is not logged, while
  // 0x7D3 is 1000 ms later and is. Steps across the 2^32 wrap expect the lapse to be measured
  // modulo 2^32.
  const Step steps[] = {
      {true, 0xFFFFFC00u, true},    // the first of a run
      {true, 0xFFFFFC01u, false},
      {true, 0xFFFFFFE7u, false},   // 999 ms on
      {true, 0x000003E8u, true},    // 1000 ms on, across the wrap
      {true, 0x000003E9u, false},
      {false, 0x000003EAu, false},  // a success ends the run
      {true, 0x000003EBu, true},    // a new run logs its first at once
      {true, 0x000007D2u, false},
      {true, 0x000007D3u, true},
  };
  for (const Step& step : steps) {
    if (!step.Failure) {
      log.Succeeded();
      continue;
    }
    // Only failure steps carry an expectation; std::hex prints the failing tick for the reader.
    EXPECT_EQ(log.Failed(step.Tick), step.Logged) << std::hex << step.Tick;
  }
}

// A section, the lists and a context as initialisation wires them.
class DriverThreadParts : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& model = kernel::KernelModel::Instance();
    // The model is a singleton, so it is reset first and left with only the variables below.
    model.Reset();
    const int32_t opc = model.AddDomain("OPC");
    for (int32_t i = 1; i <= 3; ++i) {
      // Ids 11–13 belong to device 1 and 21–23 to device 2, each at addresses 1 to 3; the tests
      // write by these ids.
      model.AddVariable(opc, Var(10 + i, "D1_" + std::to_string(i), "OPC:DEVICE=1;ADDRESS=" + std::to_string(i)));
      model.AddVariable(opc, Var(20 + i, "D2_" + std::to_string(i), "OPC:DEVICE=2;ADDRESS=" + std::to_string(i)));
    }
    // The OPC domain must be loaded into variables_ before commands_ can resolve the written ids
    // to devices.
    ASSERT_TRUE(variables_.LoadDomain("OPC"));
    intercom_ = exchange::TIntercomInterface::Create(exchange::kSectionName, 0);
    ASSERT_TRUE(intercom_->IsAttached());
    devices_.With([](driver::TDeviceList& list) {
      for (int32_t n : {1, 2}) {
        auto* d = new driver::TDevice;
        d->Prefix = "opc";
        d->DeviceAddress = n;
        d->ComandCtrlTagName = "CMD_" + std::to_string(n);
        list.Add(d);
      }
    });
    // Both tags start at 9, so a test can tell 0 (the batch handed over) and 2 (not executed)
    // apart from the start value.
    ASSERT_TRUE(driver::AddDynamicTag(intercom_->DynemicVariables(), "CMD_1", false, 9));
    ASSERT_TRUE(driver::AddDynamicTag(intercom_->DynemicVariables(), "CMD_2", false, 9));
    // The per-command interval in ms; an open batch may last its command count times this value.
    settings_.CommandInterval = 100;
    settings_.AutoRunServer = true;
    // The tests advance the clock by 60 * 1000 to reach this interval, so it counts seconds.
    settings_.CheckServerInterval = 60;
    context_.Log = &log_;
    context_.Intercom = intercom_.get();
    context_.Commands = &commands_;
    context_.Devices = &devices_;
    context_.Settings = &settings_;
    // /bin/true ends at once, so a start succeeds without any server registering in the section.
    context_.ServerCommandLine = "\"/bin/true\" \"0\"  \"x.ini\"";
  }
  void TearDown() override {
    intercom_.reset();
    kernel::KernelModel::Instance().Reset();
    // One test sets ServerIndex to 0 to pose as a registered server; it is put back for the next
    // test.
    exchange::ServerIndex = -1;
  }

  // Lays a header and its records out in one contiguous buffer, since a write block's records
  // follow its header. Each record writes 1.0 to its id, and the block must be queued within 1 s.
  void Write(const std::vector<int32_t>& ids) {
    std::vector<uint8_t> bytes(sizeof(driver::TDrvWriteBlock) + sizeof(driver::TDrvWriteRecord) * ids.size());
    const driver::TDrvWriteBlock header{0, static_cast<int32_t>(ids.size())};
    std::memcpy(bytes.data(), &header, sizeof header);
    for (size_t i = 0; i < ids.size(); ++i) {
      const driver::TDrvWriteRecord r{ids[i], 1.0f, 0, 0, 0};
      std::memcpy(bytes.data() + sizeof header + sizeof r * i, &r, sizeof r);
    }
    ASSERT_EQ(commands_.AddBlock(reinterpret_cast<const driver::TDrvWriteBlock*>(bytes.data()), 1s),
              driver::TCommandsBuffer::AddResult::Queued);
  }
  // Scans the shared dynamic items by name; a missing name fails the test and returns -1.
  float Dynamic(const std::string& name) {
    for (int32_t i = 0; i < intercom_->DynemicVariables()->Count(); ++i) {
      exchange::TDynemicItem item;
      if (intercom_->DynemicVariables()->GetItem(i, item) && exchange::ShortStringOf(item.Name) == name) return item.Value;
    }
    ADD_FAILURE() << "no dynamic variable " << name;
    return -1;
  }
  exchange::TCommandsList& Batch() { return *intercom_->Commands(); }

  drvtest::Namespace ns_;
  driver::TBaseErrorClass log_{""};
  driver::TDRVVariableList variables_;
  // Built from variables_, which is declared above it and so is constructed first.
  driver::TCommandsBuffer commands_{variables_};
  driver::TGuardedDeviceList devices_;
  driver::TGeneralSettings settings_;
  std::unique_ptr<exchange::TIntercomInterface> intercom_;
  // Holds only pointers to the members above; SetUp fills them in.
  driver::TDriverContext context_;
};

TEST_F(DriverThreadParts, DoneBatchIsResetAndTheNextCommittedInOneCycle) {
  Write({11, 21, 12});
  driver::HandleCommands(context_);
  ASSERT_EQ(Batch().GetReady(), 1);
  EXPECT_EQ(Batch().GetId(), 1);
  // One command only: 21 for device 2 follows 11, so 12 waits for a later batch of device 1.
  EXPECT_EQ(Batch().Count(), 1);
  EXPECT_EQ(Dynamic("CMD_1"), 0.0f) << "the command-control tag shows the hand-over";
  EXPECT_EQ(Dynamic("CMD_2"), 9.0f);

  // The server's part: take the batch and finish it.
  exchange::TCommandBlock copy;
  ASSERT_TRUE(Batch().TakeBlock(1, "OPC", copy));
  driver::HandleCommands(context_);
  EXPECT_EQ(Batch().GetReady(), 2) << "a taken batch within its time stays";
  ASSERT_TRUE(Batch().MarkDone());
  driver::HandleCommands(context_);
  // A done batch (state 3) is reset and the next one committed in one call, so the server never
  // sees an empty list between them.
  ASSERT_EQ(Batch().GetReady(), 1) << "reset and the next batch committed in the same cycle";
  EXPECT_EQ(Batch().GetId(), 2);
  EXPECT_EQ(Dynamic("CMD_2"), 0.0f);
  ASSERT_TRUE(Batch().TakeBlock(2, "OPC", copy));
  ASSERT_TRUE(Batch().MarkDone());
  driver::HandleCommands(context_);
  EXPECT_EQ(Batch().GetId(), 1);
  // The third batch carried 12 for device 1, which leaves nothing queued.
  EXPECT_EQ(commands_.Count(), 0);
  EXPECT_EQ(drvtest::CountLogCode(-8), 0);
}

TEST_F(DriverThreadParts, OpenBatchTimesOutAfterCountTimesInterval) {
  TestClock clock(TestClock::Mode::Manual);
  Write({11, 12});
  driver::HandleCommands(context_);
  ASSERT_EQ(Batch().GetReady(), 1);
  // Two commands at 100 ms allow 200 ms; the timeout needs a lapse past that, so 200 keeps the
  // batch and 201 drops it.
  clock.Advance(200);
  driver::HandleCommands(context_);
  EXPECT_EQ(Batch().GetReady(), 1) << "2 x 100 ms have not yet been exceeded";
  clock.Advance(1);
  driver::HandleCommands(context_);
  EXPECT_EQ(Batch().GetReady(), 0);
  EXPECT_EQ(Batch().Count(), 0);
  // An abandoned batch sets its device's command-control tag to 2 and writes one -8 entry.
  EXPECT_EQ(Dynamic("CMD_1"), 2.0f);
  EXPECT_EQ(drvtest::CountLog(-8, "DLM::Команда не выполнена драйвером."_cp), 1);

  // A taken batch times out the same way.
  Write({21});
  driver::HandleCommands(context_);
  exchange::TCommandBlock copy;
  ASSERT_TRUE(Batch().TakeBlock(2, "OPC", copy));
  // The taken batch holds one command, so 101 ms is already past its 100 ms.
  clock.Advance(101);
  driver::HandleCommands(context_);
  EXPECT_EQ(Batch().GetReady(), 0);
  EXPECT_EQ(Dynamic("CMD_2"), 2.0f);
  EXPECT_EQ(drvtest::CountLogCode(-8), 2);
}

TEST_F(DriverThreadParts, BatchFinishedAtTheTimeOutIsNoFailure) {
  // The server finishes the batch between the driver's look at the state
  // (2, past its time) and the driver's swap.
  Write({11});
  driver::HandleCommands(context_);
  exchange::TCommandBlock copy;
  ASSERT_TRUE(Batch().TakeBlock(1, "OPC", copy));
  ASSERT_TRUE(Batch().MarkDone());
  // AbandonBatch drops the batch only if its state is still the one given; here it is 3, so the
  // call returns false and changes nothing.
  EXPECT_FALSE(driver::AbandonBatch(context_, 2));
  EXPECT_EQ(Batch().GetReady(), 3) << "the done batch is left for the next cycle";
  EXPECT_EQ(Dynamic("CMD_1"), 0.0f) << "not reported as not executed";
  EXPECT_EQ(drvtest::CountLogCode(-8), 0);
  driver::HandleCommands(context_);
  EXPECT_EQ(Batch().GetReady(), 0);
  EXPECT_EQ(drvtest::CountLogCode(-8), 0);

  // The swap that succeeds reports the device the batch was for.
  Write({21});
  driver::HandleCommands(context_);
  ASSERT_TRUE(Batch().TakeBlock(2, "OPC", copy));
  EXPECT_TRUE(driver::AbandonBatch(context_, 2));
  EXPECT_EQ(Batch().GetReady(), 0);
  // A successful abandon also clears the batch's id to -1.
  EXPECT_EQ(Batch().GetId(), -1);
  EXPECT_EQ(Dynamic("CMD_2"), 2.0f);
  EXPECT_EQ(drvtest::CountLog(-8, "DLM::Команда не выполнена драйвером."_cp), 1);
}

TEST_F(DriverThreadParts, AllowedTimeDoesNotOverflow) {
  TestClock clock(TestClock::Mode::Manual);
  // Three commands at INT32_MAX ms need about 6.4e9 ms, beyond 32 bits; the batch must still be
  // open after one hour, so the product may not wrap to a small value.
  settings_.CommandInterval = INT32_MAX;
  Write({11, 12, 13});
  driver::HandleCommands(context_);
  ASSERT_EQ(Batch().GetReady(), 1);
  clock.Advance(3600 * 1000);
  driver::HandleCommands(context_);
  EXPECT_EQ(Batch().GetReady(), 1) << "3 x 2^31 ms is far away";
  EXPECT_EQ(drvtest::CountLogCode(-8), 0);
}

TEST_F(DriverThreadParts, BatchThatCannotBeFilledIsLogged) {
  exchange::TSharedCommand stray{};
  // A command already in the list while the state is 0 keeps the next batch from being committed.
  // The failure is logged as -8 and the written command stays queued.
  ASSERT_TRUE(Batch().Add(stray));  // state 0 but not empty
  Write({11});
  driver::HandleCommands(context_);
  EXPECT_EQ(drvtest::CountLogCode(-8), 1);
  EXPECT_EQ(commands_.Count(), 1);
}

TEST_F(DriverThreadParts, ServerWatchStartsAtTheIntervalAndLogsTheThirdAttempt) {
  TestClock clock(TestClock::Mode::Manual);
  // The first check starts the server at once; later starts wait for the 60 s interval to pass.
  EXPECT_TRUE(driver::CheckServer(context_, true));
  EXPECT_EQ(context_.Watch.ServerStartAttempts, 1);
  clock.Advance(59 * 1000);
  EXPECT_TRUE(driver::CheckServer(context_, true));
  EXPECT_EQ(context_.Watch.ServerStartAttempts, 1) << "not before the interval";
  clock.Advance(1000);
  EXPECT_TRUE(driver::CheckServer(context_, true));
  EXPECT_EQ(context_.Watch.ServerStartAttempts, 2);
  EXPECT_EQ(drvtest::CountLogCode(-1), 0);
  clock.Advance(60 * 1000);
  EXPECT_TRUE(driver::CheckServer(context_, true));
  // Only the third attempt in a row is logged with -1; the fourth adds nothing.
  EXPECT_EQ(drvtest::CountLog(-1, "DLM::Ошибка запуска сервера доступа к устройству."_cp), 1);
  clock.Advance(60 * 1000);
  EXPECT_TRUE(driver::CheckServer(context_, true));
  EXPECT_EQ(context_.Watch.ServerStartAttempts, 4);
  EXPECT_EQ(drvtest::CountLogCode(-1), 1) << "only the third attempt is logged";

  // A server seen alive resets the count.
  exchange::ServerIndex = 0;
  const platform::win::HWND window = platform::win::AllocateHWnd(
      [](platform::win::HWND, platform::win::UINT, platform::win::WPARAM, platform::win::LPARAM) { return 0; });
  intercom_->ServerData()->SetOwnProcessId(static_cast<int32_t>(platform::os::GetCurrentProcessId()));
  intercom_->ServerData()->SetOwnWindowHandle(static_cast<int32_t>(window));
  // A slot whose process id is ours and whose window exists counts as a live server and resets the
  // attempt count to 0.
  EXPECT_TRUE(driver::CheckServer(context_, true));
  EXPECT_EQ(context_.Watch.ServerStartAttempts, 0);
  // Once its window is gone it counts from 1 again.
  platform::win::DestroyWindow(window);
  clock.Advance(60 * 1000);
  EXPECT_TRUE(driver::CheckServer(context_, true));
  // With its window destroyed the slot no longer counts as live, so the next start is attempt 1.
  EXPECT_EQ(context_.Watch.ServerStartAttempts, 1);
}

TEST_F(DriverThreadParts, NoStartWithoutAutoRunOrRestart) {
  settings_.AutoRunServer = false;
  // Without AutoRunServer, or with the restart flag false, nothing is started, but the check still
  // returns true.
  EXPECT_TRUE(driver::CheckServer(context_, true));
  settings_.AutoRunServer = true;
  EXPECT_TRUE(driver::CheckServer(context_, false));
  EXPECT_EQ(context_.Watch.ServerStartAttempts, 0);
  context_.ServerCommandLine = "\"/no/such/Ferrowick_V30.srv\" \"0\"  \"x.ini\"";
  // A program that cannot be started makes the check return false; the attempt is counted all the
  // same.
  EXPECT_FALSE(driver::CheckServer(context_, true)) << "the start itself failed";
  EXPECT_EQ(context_.Watch.ServerStartAttempts, 1);
  context_.Intercom = nullptr;
  // Without a section there is nothing to watch, and the check returns false.
  EXPECT_FALSE(driver::CheckServer(context_, true));
}

TEST_F(DriverThreadParts, StartClearsBusyBytesADeadServerLeft) {
  uint8_t* errors = intercom_->ServerErrors()->Block();
  errors[4] = 1;
  for (exchange::TTerminalClass* t : {intercom_->Terminal1(), intercom_->Terminal2(), intercom_->Terminal3()}) {
    t->Block()[8] = 1;
  }
  // A server that died in the middle of writing CMD_2: its time's first
  // byte still claims the item.
  uint8_t* cmd2Time =
      intercom_->DynemicVariables()->Block() + 260 + sizeof(exchange::TDynemicItem) + offsetof(exchange::TDynemicItem, Time);
  cmd2Time[0] = 0xFF;
  settings_.AutoRunServer = false;
  // Nothing is started here, so the busy bytes must stay as they are.
  driver::CheckServer(context_, true);
  EXPECT_EQ(errors[4], 1) << "no start, nothing cleared";
  EXPECT_EQ(cmd2Time[0], 0xFF);
  settings_.AutoRunServer = true;
  ASSERT_TRUE(driver::CheckServer(context_, true));
  // A start that finds none of the driver's earlier servers running clears the error list's and
  // each terminal's busy byte, and frees the claimed dynamic item.
  EXPECT_EQ(errors[4], 0);
  for (exchange::TTerminalClass* t : {intercom_->Terminal1(), intercom_->Terminal2(), intercom_->Terminal3()}) {
    EXPECT_EQ(t->Block()[8], 0);
  }
  EXPECT_TRUE(intercom_->Terminal2()->WriteText("flows again"));
  // Freeing the item keeps its value, so the 9 written in SetUp reads again and the tag can be
  // written anew.
  EXPECT_EQ(Dynamic("CMD_2"), 9.0f) << "the value the dead server left is read again";
  EXPECT_TRUE(driver::AddDynamicTag(intercom_->DynemicVariables(), "CMD_2", true, 2.0f));
  EXPECT_EQ(Dynamic("CMD_2"), 2.0f);
}

TEST_F(DriverThreadParts, BusyBytesStayWhileAStartedServerMayBeStarting) {
  TestClock clock(TestClock::Mode::Manual);
  // sleep runs for about one second, long enough to still be alive at the second check.
  context_.ServerCommandLine = "\"/bin/sleep\" \"1\"";  // a server that starts but never registers
  uint8_t* errors = intercom_->ServerErrors()->Block();
  const auto holdAll = [&] {
    errors[4] = 1;
    for (exchange::TTerminalClass* t : {intercom_->Terminal1(), intercom_->Terminal2(), intercom_->Terminal3()}) {
      t->Block()[8] = 1;
    }
  };
  const auto heldCount = [&] {
    int held = errors[4];
    for (exchange::TTerminalClass* t : {intercom_->Terminal1(), intercom_->Terminal2(), intercom_->Terminal3()}) {
      held += t->Block()[8];
    }
    return held;
  };
  holdAll();
  ASSERT_TRUE(driver::CheckServer(context_, true));
  EXPECT_EQ(heldCount(), 0) << "nothing the driver started runs: cleared";
  holdAll();
  clock.Advance(60 * 1000);
  ASSERT_TRUE(driver::CheckServer(context_, true));
  EXPECT_EQ(context_.Watch.ServerStartAttempts, 2);
  // Four is the error list's byte plus the three terminals' bytes, none cleared while the first
  // start may still be starting.
  EXPECT_EQ(heldCount(), 4) << "the first start still runs and may hold them";
  ASSERT_EQ(context_.Watch.Started().size(), 2u);
  const auto started = context_.Watch.Started();
  // Waits up to 10 s for both started processes to end, pumping messages meanwhile.
  ASSERT_TRUE(platform::win::WaitPumping([&] {
    for (const auto& p : started) {
      if (platform::os::IsProcessAlive(p)) return false;
    }
    return true;
  }, 10000));
  clock.Advance(60 * 1000);
  ASSERT_TRUE(driver::CheckServer(context_, true));
  EXPECT_EQ(heldCount(), 0) << "every started server has ended";
  // Ended processes are dropped from Started, which keeps only the start just made.
  EXPECT_EQ(context_.Watch.Started().size(), 1u) << "ended ones are forgotten";
  const auto last = context_.Watch.Started();
  // The last sleep is left to end so that it outlives no part of this test.
  EXPECT_TRUE(platform::win::WaitPumping([&] { return !platform::os::IsProcessAlive(last[0]); }, 10000));
}

TEST_F(DriverThreadParts, ThreadCyclesNotifiesAndForwardsServerErrors) {
  driver::TReceivedBuffer received(0, 0, 1, &log_);
  driver::TDynamicTagList tags(&log_);
  context_.Received = &received;
  context_.DynamicTags = &tags;
  // No start is tried, so the thread only cycles over the buffers and the section.
  settings_.AutoRunServer = false;
  int notices = 0;
  const platform::win::HWND state = platform::win::AllocateHWnd(
      [&notices](platform::win::HWND, platform::win::UINT m, platform::win::WPARAM w, platform::win::LPARAM l) {
        // Counts state notices with both parameters zero; the loop below waits for 30 of them.
        if (m == platform::win::WM_DRIVERSTATE && w == 0 && l == 0) ++notices;
        return platform::win::LRESULT{0};
      });
  driver::SetTerminalWindowHandle(state);
  EXPECT_EQ(driver::ThreadRunCount(), 0);
  exchange::TServerErrorList& errors = *intercom_->ServerErrors();
  ASSERT_TRUE(errors.Add(501, "first"));
  // Two server errors are queued in the section for the thread to copy into the kernel log.
  ASSERT_TRUE(errors.Add(-502, "second"));
  {
    auto thread = platform::os::MakeThread<driver::TDriverThread>(context_);
    ASSERT_TRUE(thread->Start());
    EXPECT_TRUE(platform::win::WaitPumping([&] { return notices >= 30 && drvtest::CountLogCode(-502) == 1; }, 20000));
    EXPECT_EQ(driver::ThreadRunCount(), 1);
    EXPECT_GT(intercom_->HalvorstenInfo()->GetTransactionId(), 0);
    // The notice target is cleared before Terminate, so the thread posts nothing to the window
    // destroyed below.
    driver::SetTerminalWindowHandle(0);
    thread->Terminate();
    EXPECT_TRUE(platform::win::WaitPumping([&] { return !thread->Running(); }, 20000));
  }
  platform::win::DestroyWindow(state);
  // The count falls back to 0 once the thread object has gone at the end of the scope above.
  EXPECT_EQ(driver::ThreadRunCount(), 0);
  EXPECT_EQ(driver::ThreadStateText(), "Поток остановлен."_cp);
  std::vector<drvtest::LogEntry> log;
  for (const auto& e : drvtest::KernelLog()) {
    if (e.Code == 501 || e.Code == -502) log.push_back(e);
  }
  // Both errors reach the log once each, in the order they were added, with their codes and texts.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].Code, 501);
  EXPECT_EQ(log[0].Text, "first");
  EXPECT_EQ(log[1].Code, -502);
  EXPECT_EQ(errors.Count(), 0) << "the list is emptied as it is copied";
}

}  // namespace
