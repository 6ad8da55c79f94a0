/*
 * Calls the C entry points that drivers use, such as the domain and variable lookups, the project
 * path, the navigator and error dialogs, and the log. Each call is made against the process-wide
 * KernelModel singleton, which the tests fill and then read back through those entry points. The
 * model is reset both before and after each test because its state would otherwise carry over to
 * the next test. Record fields are checked at raw byte offsets through ReadAt, so these tests pin
 * down the binary layout that drivers see and not only the named struct members.
 */
#include "driver/Dlm_Libs.h"
#include "peers/kernel/KernelModel.h"
#include "peers/kernel/PendingEvents.h"
#include "platform/os/Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::os::literals;
using kernel::KernelModel;
using kernel::VariableSpec;

template <class T>
T ReadAt(const void* record, size_t offset) {
  // memcpy reads a field at any offset, such as 45 or 263, without an unaligned access, and works
  // for any trivially copyable T.
  T value;
  std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof value);
  return value;
}

class KernelLibraries : public ::testing::Test {
 protected:
  void SetUp() override { model().Reset(); }
  void TearDown() override { model().Reset(); }
  static KernelModel& model() { return KernelModel::Instance(); }
};

TEST_F(KernelLibraries, DomainRecordsByIndex) {
  const int32_t plant = model().AddDomain("OPC");
  // A 300-character name is longer than the record's name field and comes back cut to 254
  // characters.
  model().AddDomain(std::string(300, 'D'));
  ASSERT_TRUE(model().AddVariable(plant, VariableSpec{7, "Level", "OPC:Level"}));
  ASSERT_EQ(VLGetRoutingDomainNum(), 2);

  driver::TVLDomainInfo info{};
  // The caller must set Size before the call; the zero-initialised record is refused.
  EXPECT_NE(VLGetRoutingDomainInfo(0, &info), 0) << "the size field must be 267";
  info.Size = driver::DomainInfoSize;
  ASSERT_EQ(VLGetRoutingDomainInfo(0, &info), 0);
  EXPECT_EQ(ReadAt<int32_t>(&info, 4), plant);
  EXPECT_STREQ(reinterpret_cast<const char*>(&info) + 8, "OPC");
  // Offset 263 holds the number of variables in the domain, which is 1 after one AddVariable.
  EXPECT_EQ(ReadAt<int32_t>(&info, 263), 1);
  ASSERT_EQ(VLGetRoutingDomainInfo(1, &info), 0);
  EXPECT_EQ(std::strlen(info.Name), 254u);
  EXPECT_NE(VLGetRoutingDomainInfo(2, &info), 0);
  EXPECT_NE(VLGetRoutingDomainInfo(-1, &info), 0);
}

TEST_F(KernelLibraries, VariableRecordFieldsAtTheirOffsets) {
  const int32_t domain = model().AddDomain("OPC");
  // The 60-character name is cut to the 40 characters of the record's name field, with the address
  // starting at offset 45. The five floats are read back at offsets 656, 664, 668, 680 and 684.
  VariableSpec variable{42, std::string(60, 'N'), "OPC:DEVICE=1;ADDRESS=2", 12.5f, -1.0f, 99.0f, 0.5f, 10.0f};
  ASSERT_TRUE(model().AddVariable(domain, variable));
  EXPECT_FALSE(model().AddVariable(domain, variable)) << "Ids are unique";
  EXPECT_FALSE(model().AddVariable(17, VariableSpec{43, "X", "OPC:X"})) << "unknown domain";

  driver::TVLVariableInfo info{};
  int32_t out = -1;
  ASSERT_EQ(VLGetVariableInfoById(42, &out, &info), 0);
  EXPECT_EQ(ReadAt<int32_t>(&info, 0), 42);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&info) + 4), std::string(40, 'N'));
  EXPECT_STREQ(reinterpret_cast<const char*>(&info) + 45, "OPC:DEVICE=1;ADDRESS=2");
  EXPECT_EQ(ReadAt<float>(&info, 656), 12.5f);
  EXPECT_EQ(ReadAt<float>(&info, 664), -1.0f);
  EXPECT_EQ(ReadAt<float>(&info, 668), 99.0f);
  EXPECT_EQ(ReadAt<float>(&info, 680), 0.5f);
  EXPECT_EQ(ReadAt<float>(&info, 684), 10.0f);

  ASSERT_EQ(VLGetVariableInfoByDomainId(domain, 0, &info), 0);
  EXPECT_EQ(info.Id, 42);
  // The domain has one variable, so index 1 is past its end. An unknown domain is also refused
  // with a negative result.
  EXPECT_LT(VLGetVariableInfoByDomainId(domain, 1, &info), 0);
  EXPECT_LT(VLGetVariableInfoByDomainId(domain + 1, 0, &info), 0);
  EXPECT_NE(VLGetVariableInfoById(41, &out, &info), 0);

  // A forgotten variable is still listed by its domain, no longer found.
  ASSERT_TRUE(model().ForgetVariable(42));
  EXPECT_FALSE(model().ForgetVariable(42));
  EXPECT_NE(VLGetVariableInfoById(42, &out, &info), 0);
  EXPECT_NE(VLGetVariableInfoByName(std::string(40, 'N').c_str(), &out, &info), 0);
  ASSERT_EQ(VLGetVariableInfoByDomainId(domain, 0, &info), 0);
  EXPECT_EQ(info.Id, 42);
}

TEST_F(KernelLibraries, NamesIgnoreCaseByCp1251Rules) {
  // Names are stored as CP1251 bytes, and the _cp literal converts them from UTF-8.
  ASSERT_TRUE(model().AddVariable(0, VariableSpec{5, std::string("Насос_Ё"_cp), ""}));
  driver::TVLVariableInfo info{};
  int32_t out = 0;
  // The lookup ignores case in CP1251, including the Ё/ё pair, which lies outside the main
  // Cyrillic range.
  EXPECT_EQ(VLGetVariableInfoByName(std::string("нАСОС_ё"_cp).c_str(), &out, &info), 0);
  EXPECT_EQ(info.Id, 5);
  EXPECT_NE(VLGetVariableInfoByName("pump", &out, &info), 0);
  // A 41-character name cannot match any name, because stored names are cut to 40 characters.
  EXPECT_NE(VLGetVariableInfoByName(std::string(41, 'x').c_str(), &out, &info), 0);
}

TEST_F(KernelLibraries, ProjectPathAndNavigator) {
  char buffer[driver::ProjectInfoSize];
  // Without a project folder the call fails. Once a folder is set, the path comes back with a
  // trailing slash.
  EXPECT_NE(PRGGetProjectInfo(buffer), 0);
  model().SetProjectDir("/tmp/project");
  ASSERT_EQ(PRGGetProjectInfo(buffer), 0);
  EXPECT_STREQ(buffer, "/tmp/project/");

  std::vector<std::string> seen;
  // Only the navigator sink is set. It records the parent handle and the current name that each
  // call passes in.
  model().SetSinks(nullptr, [&](driver::HostWindowHandle parent, std::string_view current) {
    seen.push_back(std::to_string(parent) + ":" + std::string(current));
  }, nullptr);
  char name[driver::NavigatorNameSize] = "OLD";
  // With no answer queued, the dialog counts as cancelled: the result is 0 and the name is left
  // unchanged.
  EXPECT_EQ(VLNavigatorDialog(5, name), 0);
  EXPECT_STREQ(name, "OLD");
  model().SetNavigatorAnswer("TANK1");
  // A queued answer is written into the buffer and the call returns nonzero. Setting an empty
  // answer later brings back the cancelled case, while the buffer still holds TANK1.
  EXPECT_NE(VLNavigatorDialog(6, name), 0);
  EXPECT_STREQ(name, "TANK1");
  model().SetNavigatorAnswer("");
  EXPECT_EQ(VLNavigatorDialog(7, name), 0);
  // A buffer without a terminator is read to its 256 bytes only.
  char full[driver::NavigatorNameSize + 8];
  std::memset(full, 'A', sizeof full);
  EXPECT_EQ(VLNavigatorDialog(8, full), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"5:OLD", "6:OLD", "7:TANK1", "8:" + std::string(256, 'A')}));
}

TEST_F(KernelLibraries, ConcurrentLogCallsKeepEveryItemWhole) {
  // Two threads each log 5000 items at the same time. Each item must come out whole, and each
  // thread's items must stay in order, while the two threads may interleave.
  constexpr int kPerThread = 5000;
  auto writer = [](int32_t code) {
    for (int i = 0; i < kPerThread; ++i) {
      driver::TLogItem item{};
      std::snprintf(item.Source, sizeof item.Source, "OPCSRV");
      std::snprintf(item.Text, sizeof item.Text, "entry %d of %d", i, code);
      item.Code = code;
      item.Time = i;
      LLAddLogItem(item);
    }
  };
  std::thread a(writer, 1), b(writer, 2);
  a.join();
  b.join();
  const auto items = model().LogItems();
  ASSERT_EQ(items.size(), 2u * kPerThread);
  // Indexed by Code, which is 1 or 2, so entry 0 goes unused. Each entry counts the Time that the
  // next item of that thread must carry.
  int next[3] = {0, 0, 0};
  for (const auto& item : items) {
    ASSERT_TRUE(item.Code == 1 || item.Code == 2);
    EXPECT_EQ(item.Time, next[item.Code]++);
    EXPECT_EQ(std::string(item.Text), "entry " + std::to_string(item.Time) + " of " + std::to_string(item.Code));
  }
}

TEST_F(KernelLibraries, ErrorBoxReachesItsSink) {
  std::string seen;
  model().SetSinks(nullptr, nullptr,
                   [&](driver::HostWindowHandle parent, std::string_view caption, std::string_view text,
                       int32_t flags) {
                     seen = std::to_string(parent) + "|" + std::string(caption) + "|" + std::string(text) + "|" +
                            std::to_string(flags);
                   });
  ErrorMessageExt(9, "Caption", "Message", 16);
  EXPECT_EQ(seen, "9|Caption|Message|16");
  // Null caption and text reach the sink as empty strings.
  ErrorMessageExt(0, nullptr, nullptr, 0);
  EXPECT_EQ(seen, "0|||0");
}

// A host that runs for days keeps a bounded log and only the events a
// waitfor can still ask for.
TEST_F(KernelLibraries, HostKeepsOnlyWhatCanStillBeAskedFor) {
  driver::TLogItem item{};
  // Logs kMaxLogItems + 5 items with codes 0 to kMaxLogItems + 4. The log keeps the newest
  // kMaxLogItems, so codes 0 to 4 are dropped.
  for (item.Code = 0; item.Code < static_cast<int32_t>(KernelModel::kMaxLogItems) + 5; ++item.Code) LLAddLogItem(item);
  ASSERT_EQ(model().LogItems().size(), KernelModel::kMaxLogItems);
  EXPECT_EQ(model().LogItems().front().Code, 5) << "the oldest go";

  kernel::PendingEvents events;
  const auto count = static_cast<int32_t>(kernel::PendingEvents::kMaxPending);
  // kMaxPending + 10 events are added, so keys 0 to 9 are pushed out and keys 10 to kMaxPending +
  // 9 remain.
  for (int32_t i = 0; i < count + 10; ++i) events.Add({i, 0});
  const auto key = [](int32_t k) { return [k](const kernel::PendingEvents::Event& e) { return e.Key == k; }; };
  EXPECT_TRUE(events.Take(key(20))) << "the newest wait";
  // Taking key 20 removes it together with keys 10 to 19 before it, 11 events in all, which leaves
  // kMaxPending - 11.
  EXPECT_EQ(events.Count(), static_cast<size_t>(count - 11)) << "a match passes what came before it";
  // Key 15 was already passed, so the search fails, and a failed search drops every pending event.
  EXPECT_FALSE(events.Take(key(15)));
  EXPECT_EQ(events.Count(), 0u) << "a wait that finds nothing passes everything";
}

}  // namespace
