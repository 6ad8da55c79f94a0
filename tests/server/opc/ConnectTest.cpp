// Connecting devices to the simulation OPC server: the connect sequence,
// both subscription kinds, the failures with their texts, the link state
// and shutdown notices.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "platform/os/Text.h"
#include "server/ServerData.h"
#include "server/ServerErrors.h"
#include "tests/server/opc/OpcTestSupport.h"

namespace opc_test {
namespace {

namespace ec = server::ErrorCode;

// Fixture that builds every test's devices into one window list and stops and frees that list
// after each test; devices found through windows_ live until TearDown.
class Connect : public OpcTest {
 protected:
  // A window list over these devices, started.
  void StartWindows(std::vector<std::unique_ptr<server::TDevice>> devices) {
    server::TDeviceList list;
    // Each unique_ptr gives up its device here, so the emptied vector deletes nothing when it goes
    // out of scope.
    for (auto& d : devices) list.Add(d.release());
    ASSERT_TRUE(windows_.Build(&list));
    // All devices of one call share one window; the test with two devices still expects a count of
    // one.
    ASSERT_EQ(windows_.Count(), 1);
    EXPECT_TRUE(windows_.StartAll());
  }
  // Can return null, which is why the stream test asserts on the pointer before using it.
  server::TDevice* Device(std::int32_t number) { return windows_.FindDeviceByNumber(number); }

  void TearDown() override {
    // Stopping comes before freeing, the same order the verdict test follows between its cases.
    windows_.StopAll();
    windows_.FreeAll();
    OpcTest::TearDown();
  }

  server::TDeviceWindowList windows_;
};

// A device with interface 0 takes the stream subscription; the journal must show connect,
// addgroup, one additem per tag, advise stream and refresh, and a stop must unadvise and remove
// the group once each.
TEST_F(Connect, StreamSubscriptionFollowsTheConnectSequence) {
  Prepare();
  std::vector<std::unique_ptr<server::TDevice>> devices;
  devices.push_back(PlantDevice(0));
  StartWindows(std::move(devices));
  server::TDevice* device = Device(0);
  ASSERT_NE(device, nullptr);
  // LinkState 1 together with LINK at 0.0 marks a device that is connected and subscribed.
  EXPECT_EQ(device->LinkState, 1);
  EXPECT_EQ(Dynamic("LINK"), 0.0f);
  // PumpUntil fails the assertion if the first refresh never delivers LEVEL 1.5 and MODE 3.
  ASSERT_TRUE(PumpUntil([&] { return SharedValue(kLevel) == 1.5f && SharedValue(kMode) == 3.0f; }));
  // Text on the stream path: -24 for each value, the variable untouched.
  ASSERT_TRUE(PumpUntil([&] { return CountErrors(ec::UnsupportedType) >= 1; }));
  EXPECT_EQ(SharedValue(kName), -1.0f);
  EXPECT_EQ(ErrorEntries().at(0).second, "NAME OPC: Не поддерживаемый тип.");

  const std::vector<std::string> journal = Lines(Journal());
  ASSERT_GE(journal.size(), 7u);
  EXPECT_EQ(journal[0], "connect");
  // Group name: an underscore, 32 uppercase hex digits and an underscore, followed by the update
  // rate of 500.
  EXPECT_TRUE(std::regex_match(journal[1], std::regex("addgroup _[0-9A-F]{32}_ 500"))) << journal[1];
  // One AddItems per item; client handles are positions in descending tag
  // name order.
  EXPECT_EQ(journal[2], "additem Sim.Name 0");
  EXPECT_EQ(journal[3], "additem Sim.Mode 1");
  EXPECT_EQ(journal[4], "additem Sim.Level 2");
  EXPECT_EQ(journal[5], "advise stream");
  EXPECT_EQ(journal[6], "refresh");
  // A nonzero transaction id shows a refresh was requested; a nonzero handle on every item shows
  // all three AddItems calls succeeded.
  EXPECT_NE(device->RefreshTransactionId, 0u);
  for (std::int32_t i = 0; i < device->Items->Count(); ++i) EXPECT_NE(device->Items->At(i)->ServerHandle, 0u);

  ASSERT_TRUE(windows_.StopAll());
  // Stopping clears the device's item list.
  EXPECT_EQ(device->Items->Count(), 0);
  const std::string after = Journal();
  EXPECT_EQ(CountLines(after, "unadvise"), 1);
  EXPECT_EQ(CountLines(after, "removegroup"), 1);
  // Unsupported-type reports are the only errors of the run; the stop adds none of its own.
  for (const auto& [code, text] : ErrorEntries()) EXPECT_EQ(code, ec::UnsupportedType) << text;
  // Nothing reaches the table after the stop.
  driver_->DMLVariables()->SetValue(kLevel, -5.0f, 0.0);
  // The server value moves to 8, yet after 800 ms the table still holds the -5 written directly.
  ASSERT_EQ(Ctl({"set", kProgId, "Sim.Level", "8"}), 0);
  Pump(800);
  EXPECT_EQ(SharedValue(kLevel), -5.0f);
}

// A device with interface 1 advises by callback; text that parses as a number reaches NAME, and
// only the first failed conversion after a good value is reported.
TEST_F(Connect, CallbackSubscriptionConvertsTextThatReadsAsANumber) {
  Prepare();
  std::vector<std::unique_ptr<server::TDevice>> devices;
  devices.push_back(PlantDevice(1));
  StartWindows(std::move(devices));
  ASSERT_TRUE(PumpUntil([&] { return SharedValue(kLevel) == 1.5f && SharedValue(kMode) == 3.0f; }));
  const std::vector<std::string> journal = Lines(Journal());
  ASSERT_GE(journal.size(), 7u);
  EXPECT_EQ(journal[5], "advise callback");
  EXPECT_EQ(journal[6], "refresh");
  // "abc" does not convert: no -24 on this path, and no -22 as the item was
  // never good.
  Pump(300);
  EXPECT_TRUE(ErrorEntries().empty());
  ASSERT_EQ(Ctl({"set", kProgId, "Sim.Name", "12.5"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return SharedValue(kName) == 12.5f; }));
  ASSERT_EQ(Ctl({"set", kProgId, "Sim.Name", "xyz"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return CountErrors(ec::TagProcessing) == 1; }));
  EXPECT_EQ(ErrorEntries().at(0).second, "NAME Ошибка при обработке OPC тега.");
  // A second unconvertible value in a row adds no report, and NAME keeps 12.5.
  ASSERT_EQ(Ctl({"set", kProgId, "Sim.Name", "uvw"}), 0);
  Pump(800);
  EXPECT_EQ(CountErrors(ec::TagProcessing), 1);
  EXPECT_EQ(SharedValue(kName), 12.5f);
}

// One device names an unregistered ProgID and the other a tag list called Bare; both fail with no
// server call, so the journal stays empty.
TEST_F(Connect, UnknownServerAndEmptyDescriptionFailBeforeAnyCall) {
  Prepare();
  auto missing = PlantDevice();
  missing->OPCServerName = "Sim.Missing";
  auto bare = PlantDevice();
  bare->TagListName = "Bare";
  bare->DeviceNumber = 1;
  std::vector<std::unique_ptr<server::TDevice>> devices;
  devices.push_back(std::move(missing));
  devices.push_back(std::move(bare));
  StartWindows(std::move(devices));
  EXPECT_EQ(Device(0)->LinkState, 0);
  EXPECT_EQ(Device(1)->LinkState, 0);
  EXPECT_EQ(Dynamic("LINK"), 1.0f);  // link lost
  const auto errors = ErrorEntries();
  ASSERT_EQ(errors.size(), 2u);
  // Errors come in device order, and the Bare device reports under its server name Sim.Plant.
  EXPECT_EQ(errors[0], std::make_pair(ec::NoServerInterface,
                                      std::string("Sim.Missing Интерфейс к OPC серверу не  инициализирован.")));
  EXPECT_EQ(errors[1], std::make_pair(ec::NoServerInterface,
                                      std::string("Sim.Plant Интерфейс к OPC серверу не  инициализирован.")));
  EXPECT_EQ(Journal(), "");
  // Stopping devices that never connected reports nothing.
  ASSERT_TRUE(windows_.StopAll());
  EXPECT_EQ(ErrorEntries().size(), 2u);
}

// The link variable starts at 0.0 ("up"): every device that is not
// connected and subscribed after its attempt shows its link lost at once
// (an unknown ProgID and a bare description: the test above).
TEST_F(Connect, TheVerdictOfEveryConnectionIsWritten) {
  Prepare();
  // The item file is valid when registered and rewritten afterwards, so registration passes but
  // the server cannot serve when the device connects.
  const std::string broken = folder_.Write("broken.txt", "Sim.Level R4 const 1\n");
  ASSERT_EQ(Ctl({"register", "Sim.Broken", broken}), 0);
  folder_.Write("broken.txt", "Sim.Level R4 nonsense\n");  // broken after registration
  // Each row injects a fault into Sim.Plant, picks the ProgID and subscription kind, and gives the
  // expected LINK; only the last row, callback kind with a harmless fault, keeps the link up.
  const struct {
    const char* fault;  // of Sim.Plant; "status" touches no connection
    const char* progId;
    std::uint8_t opcInterface;
    float link;
  } cases[] = {{"status", "Sim.Broken", 0, 1.0f}, {"addgroup", kProgId, 0, 1.0f}, {"advise", kProgId, 0, 1.0f},
               {"callbackpoint", kProgId, 1, 1.0f}, {"status", kProgId, 1, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.progId) + " " + c.fault);
    // LINK is reset to 0.0 each round so that a 1.0 left by an earlier row cannot satisfy the
    // check.
    ASSERT_TRUE(driver_->DynemicVariables()->AddOrUpdate("LINK", false, 0.0f, 0.0));
    ASSERT_EQ(Ctl({"fail", kProgId, c.fault, "on"}), 0);
    std::vector<std::unique_ptr<server::TDevice>> devices;
    devices.push_back(PlantDevice(c.opcInterface));
    devices.back()->OPCServerName = c.progId;
    StartWindows(std::move(devices));
    EXPECT_EQ(Dynamic("LINK"), c.link);
    // Stopping and freeing each round lets the next StartWindows build exactly one window again.
    windows_.StopAll();
    windows_.FreeAll();
    ASSERT_EQ(Ctl({"fail", kProgId, c.fault, "off"}), 0);
  }
}

// A refused group fails Connect with GroupCreation and the text ProgID->group name; a refused item
// only reports ItemAddition, Connect still succeeds and that item's server handle stays 0.
TEST_F(Connect, RefusedGroupAndRefusedItem) {
  Prepare();
  ASSERT_EQ(Ctl({"fail", kProgId, "addgroup", "on"}), 0);
  auto device = PlantDevice();
  EXPECT_FALSE(device->Connect());
  auto errors = ErrorEntries();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, ec::GroupCreation);
  EXPECT_TRUE(std::regex_match(errors[0].second,
                               std::regex("Sim\\.Plant->_[0-9A-F]{32}_Ошибка создания группы в OPC сервере\\.")))
      << errors[0].second;
  // Disconnect runs after the failed Connect and before the device is destroyed.
  device->Disconnect();
  device.reset();

  ASSERT_EQ(Ctl({"fail", kProgId, "addgroup", "off"}), 0);
  ASSERT_EQ(Ctl({"fail", kProgId, "additem:Sim.Mode", "on"}), 0);
  device = PlantDevice();
  EXPECT_TRUE(device->Connect());
  errors = ErrorEntries();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], std::make_pair(ec::ItemAddition,
                                      std::string("Sim.Plant: Sim.Mode Тег не может быть добавлен в группу.")));
  EXPECT_EQ(device->Items->FindByTagName("MODE")->ServerHandle, 0u);
  EXPECT_NE(device->Items->FindByTagName("LEVEL")->ServerHandle, 0u);
  // The other items are served (the callback is the decoding's entry).
  std::vector<std::string> seen;
  // Records the tag name of every item handed on for decoding.
  device->SetValueCallback([&](const server::TOPCVariableIndexItem& item) { seen.push_back(item.TagName); });
  ASSERT_TRUE(PumpUntil([&] { return std::count(seen.begin(), seen.end(), "LEVEL") > 0; }));
  // Another 300 ms gives MODE time to show up if it were served; it must not.
  Pump(300);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "MODE"), 0);
  device->Disconnect();
}

// Each shutdown-notice fault adds exactly one error with its own code and text, while Connect
// still returns true.
TEST_F(Connect, ShutdownNoticeFailuresAreReportedAndTheConnectionGoesOn) {
  Prepare();
  struct Case {
    const char* fault;
    std::int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"container", ec::NoConnectionPoints, "Sim.Plant: Сервер не поддерживает интерфейс IConnectionPointContainer."},
      {"shutdownpoint", ec::NoShutdownInterface, "Sim.Plant: Сервер не поддерживает интерфейс IOPCShutdown."},
      {"shutdownadvise", ec::ShutdownAdvise, "Sim.Plant: Ошибка поддержки интерфейса IOPCShutdown."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(Ctl({"fail", kProgId, c.fault, "on"}), 0);
    auto device = PlantDevice();
    // Errors accumulate across rows, so each row compares against the count before its own
    // Connect.
    const std::size_t before = ErrorEntries().size();
    EXPECT_TRUE(device->Connect());
    auto errors = ErrorEntries();
    ASSERT_EQ(errors.size(), before + 1);
    EXPECT_EQ(errors.back(), std::make_pair(c.code, std::string(c.text)));
    device->Disconnect();
    ASSERT_EQ(Ctl({"fail", kProgId, c.fault, "off"}), 0);
  }
}

// A refused advise or callback point fails Connect and leaves AdviseSink or DataCallback empty;
// each device adds one error, in order.
TEST_F(Connect, RefusedSubscriptionsFailTheConnection) {
  Prepare();
  ASSERT_EQ(Ctl({"fail", kProgId, "advise", "on"}), 0);
  auto stream = PlantDevice(0);
  EXPECT_FALSE(stream->Connect());
  EXPECT_FALSE(stream->AdviseSink);
  ASSERT_EQ(Ctl({"fail", kProgId, "advise", "off"}), 0);
  ASSERT_EQ(Ctl({"fail", kProgId, "callbackpoint", "on"}), 0);
  auto callback = PlantDevice(1);
  EXPECT_FALSE(callback->Connect());
  EXPECT_FALSE(callback->DataCallback);
  const auto errors = ErrorEntries();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], std::make_pair(ec::AdviseSink, std::string("Sim.Plant: OPC: Ошибка установки обработчика событий")));
  EXPECT_EQ(errors[1],
            std::make_pair(ec::DataCallback, std::string("Sim.Plant: OPC: Ошибка установки функции обратного вызова.")));
  stream->Disconnect();
  callback->Disconnect();
}

// A shutdown notice from the server sets LINK to 1 and LinkState to 0 and reports ServerShutdown
// once.
TEST_F(Connect, ShutdownRequestDropsTheLinkWithoutReconnecting) {
  Prepare();
  std::vector<std::unique_ptr<server::TDevice>> devices;
  devices.push_back(PlantDevice(0));
  StartWindows(std::move(devices));
  EXPECT_EQ(Dynamic("LINK"), 0.0f);
  ASSERT_EQ(Ctl({"shutdown", kProgId, "maintenance"}), 0);
  ASSERT_TRUE(PumpUntil([&] { return Dynamic("LINK") == 1.0f; }));
  EXPECT_EQ(Device(0)->LinkState, 0);
  ASSERT_TRUE(PumpUntil([&] { return CountErrors(ec::ServerShutdown) == 1; }));
  for (const auto& [code, text] : ErrorEntries())
    if (code == ec::ServerShutdown) {
      EXPECT_EQ(text, "Sim.Plant OPC сервер выгружен.");
    }
  // Pumping 1200 ms gives a reconnect time to appear; the journal must still hold a single connect
  // and the link stays lost.
  Pump(1200);
  EXPECT_EQ(CountLines(Journal(), "connect"), 1);
  EXPECT_EQ(Dynamic("LINK"), 1.0f);
}

}  // namespace
}  // namespace opc_test
