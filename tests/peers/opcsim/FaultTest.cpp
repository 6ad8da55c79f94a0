/*
 * Turns each fault switch of the simulated OPC server on and off from a separate control process
 * and checks what the client sees. The Faults fixture wraps the control tool's "fail" command.
 * Each test connects, turns one switch on, makes the call that switch targets and checks the
 * failure, then turns it off so later steps run against a server that answers normally.
 * Server-wide switches and per-group switches have a test each, and a last test checks the tool's
 * exit codes for bad arguments.
 */
#include <gtest/gtest.h>

#include "platform/com/Memory.h"
#include "tests/peers/opcsim/TestClient.h"

namespace opcsimtest {
namespace {

// Each fault switch, turned on by opcsim-ctl in another process, is seen by
// the client, and turned off again the behaviour is back.
class Faults : public SimFixture {
 protected:
  // A failed ASSERT_EQ returns only from this helper, not from the calling test, because gtest's
  // fatal assertions leave just the current function.
  void Switch(const std::string& what, bool on) {
    ASSERT_EQ(RunCtl({"fail", kProgId, what, on ? "on" : "off"}), 0);
  }
};

TEST_F(Faults, ServerSideSwitches) {
  auto server = Connect();
  ASSERT_TRUE(server);
  Switch("container", true);
  // With "container" on, asking for the container interface fails, so As yields an empty pointer.
  EXPECT_FALSE(server.As<pc::IConnectionPointContainer>());
  Switch("container", false);
  auto container = server.As<pc::IConnectionPointContainer>();
  ASSERT_TRUE(container);

  pc::ComPtr<pc::IConnectionPoint> point;
  Switch("shutdownpoint", true);
  EXPECT_EQ(container->FindConnectionPoint(pc::IOPCShutdown::iid, point.Put()), pc::CONNECT_E_NOCONNECTION);
  Switch("shutdownpoint", false);
  ASSERT_EQ(container->FindConnectionPoint(pc::IOPCShutdown::iid, point.Put()), pc::S_OK);

  pc::ComPtr<ShutdownSink> sink(new ShutdownSink);
  // The cookie starts at 7 so that the check for 0 below proves the refused Advise cleared it
  // rather than leaving it alone.
  std::uint32_t cookie = 7;
  Switch("shutdownadvise", true);
  EXPECT_EQ(point->Advise(sink->Unknown(), &cookie), pc::CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  Switch("shutdownadvise", false);
  EXPECT_EQ(point->Advise(sink->Unknown(), &cookie), pc::S_OK);

  Switch("addgroup", true);
  pc::OPCHANDLE serverGroup = 0;
  // A refused AddGroup makes MakeGroup yield an empty result.
  EXPECT_FALSE(MakeGroup(server.Get(), u"g", 1, &serverGroup, nullptr));
  Switch("addgroup", false);
  EXPECT_TRUE(MakeGroup(server.Get(), u"g", 1, &serverGroup, nullptr));

  pc::OPCSERVERSTATUS* status = nullptr;
  Switch("status", true);
  // On failure the out-pointer stays null, so there is nothing to free.
  EXPECT_EQ(server->GetStatus(&status), pc::E_FAIL);
  EXPECT_EQ(status, nullptr);
  Switch("status", false);
  // "novendor" keeps GetStatus successful but leaves the vendor string null; the status block
  // still has to be freed.
  Switch("novendor", true);
  ASSERT_EQ(server->GetStatus(&status), pc::S_OK);
  EXPECT_EQ(status->szVendorInfo, nullptr);
  pc::CoTaskMemFree(status);
  Switch("novendor", false);
}

TEST_F(Faults, GroupSideSwitches) {
  auto server = Connect();
  ASSERT_TRUE(server);
  pc::OPCHANDLE serverGroup = 0;
  std::vector<pc::OPCHANDLE> handles;
  // Only the item named after the colon is refused; each item gets its own handle, and a refused
  // one comes back as 0.
  Switch("additem:Plant.Mode", true);
  auto group = MakeGroup(server.Get(), u"g", 1, &serverGroup, &handles);
  ASSERT_TRUE(group);
  EXPECT_EQ(handles[kMode], 0u);  // refused
  EXPECT_NE(handles[kName], 0u);  // the others are served
  Switch("additem:Plant.Mode", false);

  auto container = group.As<pc::IConnectionPointContainer>();
  pc::ComPtr<pc::IConnectionPoint> point;
  Switch("callbackpoint", true);
  EXPECT_EQ(container->FindConnectionPoint(pc::IOPCDataCallback::iid, point.Put()), pc::CONNECT_E_NOCONNECTION);
  Switch("callbackpoint", false);
  ASSERT_EQ(container->FindConnectionPoint(pc::IOPCDataCallback::iid, point.Put()), pc::S_OK);

  pc::ComPtr<CallbackSink> callback(new CallbackSink);
  pc::ComPtr<StreamSink> stream(new StreamSink);
  auto data = group.As<pc::IDataObject>();
  // The stream format is registered by name, so its clipboard id is whatever registration returns;
  // -1 as the index asks for all of the data.
  pc::FORMATETC format{static_cast<pc::CLIPFORMAT>(pc::RegisterClipboardFormatA(pc::kOpcStreamFormatDataTime)),
                       nullptr, pc::DVASPECT_CONTENT, -1, pc::TYMED_HGLOBAL};
  std::uint32_t cookie = 0;
  Switch("advise", true);
  EXPECT_EQ(point->Advise(callback->Unknown(), &cookie), pc::CONNECT_E_CANNOTCONNECT);
  // One "advise" switch refuses both the connection point's Advise and the data object's DAdvise.
  EXPECT_EQ(data->DAdvise(&format, pc::ADVF_PRIMEFIRST, stream.Get(), &cookie), pc::E_FAIL);
  Switch("advise", false);

  // While "badstream" is on, the server sends malformed streams; the sink counts them, and the
  // loop pumps messages until one arrives.
  Switch("badstream", true);
  ASSERT_EQ(data->DAdvise(&format, pc::ADVF_PRIMEFIRST, stream.Get(), &cookie), pc::S_OK);
  ASSERT_TRUE(PumpUntil([&] { return stream->badStreams > 0; }));
  EXPECT_TRUE(stream->latest.empty());  // a malformed stream gives nothing
  Switch("badstream", false);
  // After the switch is turned off, good streams arrive on the same advise connection.
  ASSERT_TRUE(PumpUntil([&] { return !stream->latest.empty(); }));

  auto sync = group.As<pc::IOPCSyncIO>();
  pc::VariantValue value(std::int32_t{5});
  pc::OPCHANDLE name = handles[kName];
  pc::HRESULT* errors = nullptr;
  Switch("write", true);
  // A failure of the whole group write answers E_FAIL and hands back no error array.
  EXPECT_EQ(sync->Write(1, &name, &value.Get(), &errors), pc::E_FAIL);
  EXPECT_EQ(errors, nullptr);
  Switch("write", false);
  // The per-item switch lets the call succeed partly: S_FALSE, with an error array the caller must
  // free.
  Switch("write:Plant.Name", true);
  ASSERT_EQ(sync->Write(1, &name, &value.Get(), &errors), pc::S_FALSE);
  EXPECT_NE(errors[0], pc::S_OK);
  pc::CoTaskMemFree(errors);
  Switch("write:Plant.Name", false);
  pc::OPCITEMSTATE* states = nullptr;
  Switch("read", true);
  EXPECT_EQ(sync->Read(pc::OPC_DS_CACHE, 1, &name, &states, &errors), pc::E_FAIL);
  EXPECT_EQ(states, nullptr);
  Switch("read", false);
}

TEST_F(Faults, ControlRefusesUnknownSwitches) {
  // An unknown switch name makes the tool exit with 1, and an unknown state word makes it exit
  // with 2.
  EXPECT_EQ(RunCtl({"fail", kProgId, "everything", "on"}), 1);
  EXPECT_EQ(RunCtl({"fail", kProgId, "write", "maybe"}), 2);
}

}  // namespace
}  // namespace opcsimtest
