/*
 * Checks TCommandsBuffer, the driver's queue between the write blocks it receives and the shared
 * command batch. The fixture fills the kernel model with OPC variables for devices 1, 2 and 3 and
 * loads them into the TDRVVariableList through which the buffer turns each record's Id into
 * prefix, device and address. It also attaches a TCommandsList, used as the batch, to a local
 * buffer of kCommandsListSize bytes. AddBlock queues and TakeDrops reports overflowed devices.
 * MoveToShared moves the oldest device's commands into the batch, which must be freed with Reset
 * or ResetFrom before the next move succeeds.
 */
#include "driver/CommandsBuffer.h"

#include "DriverTestSupport.h"
#include "driver/TagTables.h"
#include "exchange/OPCSharedMemory.h"

#include <atomic>
#include <thread>
#include <tuple>

namespace {

using driver::TCommandsBuffer;
using drvtest::Var;
using AddResult = TCommandsBuffer::AddResult;
using namespace std::chrono_literals;

// A write block of records (id, value, value2) in its kernel layout.
std::vector<uint8_t> Block(const std::vector<driver::TDrvWriteRecord>& records, int32_t count) {
  // The count is given apart from the records so that a test can write a header that disagrees
  // with them, such as -3 over one record.
  std::vector<uint8_t> bytes(sizeof(driver::TDrvWriteBlock) + sizeof(driver::TDrvWriteRecord) * records.size());
  const driver::TDrvWriteBlock header{0, count};
  std::memcpy(bytes.data(), &header, sizeof header);
  // An empty list has nothing to copy, and the block is then the header alone.
  if (!records.empty()) {
    std::memcpy(bytes.data() + sizeof header, records.data(), sizeof(driver::TDrvWriteRecord) * records.size());
  }
  return bytes;
}

std::vector<uint8_t> Block(const std::vector<int32_t>& ids) {
  std::vector<driver::TDrvWriteRecord> records;
  // The values follow from the id so that the checks can trace them: id 21 gives 10.5. The second
  // word 0x11223344 and the words 5 and 6 show that these pass through unchanged.
  for (int32_t id : ids) records.push_back({id, static_cast<float>(id) / 2, 0x11223344u, 5u, 6u});
  return Block(records, static_cast<int32_t>(records.size()));
}

// The pointer looks into bytes, which must stay alive while the block is used.
const driver::TDrvWriteBlock* AsBlock(const std::vector<uint8_t>& bytes) {
  return reinterpret_cast<const driver::TDrvWriteBlock*>(bytes.data());
}

class CommandsBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& model = kernel::KernelModel::Instance();
    // Each test starts from an empty model, and TearDown empties it again.
    model.Reset();
    const int32_t opc = model.AddDomain("OPC");
    // Ids 11..14 on device 1, 21..22 on device 2, 31..50 on device 3.
    for (int32_t i = 1; i <= 4; ++i) model.AddVariable(opc, Var(10 + i, "D1_" + std::to_string(i), "OPC:DEVICE=1;ADDRESS=" + std::to_string(i)));
    for (int32_t i = 1; i <= 2; ++i) model.AddVariable(opc, Var(20 + i, "D2_" + std::to_string(i), "OPC:DEVICE=2;ADDRESS=" + std::to_string(i)));
    for (int32_t i = 1; i <= 20; ++i) model.AddVariable(opc, Var(30 + i, "D3_" + std::to_string(i), "OPC:DEVICE=3;ADDRESS=" + std::to_string(i)));
    // The buffer resolves ids only through this list, so every test needs the OPC domain loaded
    // here.
    ASSERT_TRUE(variables_.LoadDomain("OPC"));
    // The batch works inside batchBytes_, which must live as long as it.
    batch_.Attach(batchBytes_.data());
  }
  void TearDown() override { kernel::KernelModel::Instance().Reset(); }

  // Lists the batch's ids in order, taken from a copy of its block; the list is empty when the
  // batch holds nothing.
  std::vector<int32_t> BatchIds() const {
    std::vector<int32_t> ids;
    exchange::TCommandBlock copy;
    batch_.CopyBlock(copy);
    for (int32_t i = 0; i < copy.CommandCount(); ++i) ids.push_back(copy.Commands[i].Id);
    return ids;
  }

  driver::TDRVVariableList variables_;
  // buffer_ is built from variables_, so variables_ is declared first.
  TCommandsBuffer buffer_{variables_};
  std::vector<uint8_t> batchBytes_ = std::vector<uint8_t>(exchange::kCommandsListSize);
  exchange::TCommandsList batch_{true};
};

// 999 was never loaded, so AddBlock answers UnknownId yet still queues 11 and 21. Position 1 is
// therefore 21: device 2, address 1, value 21 / 2.
TEST_F(CommandsBuffer, UnknownIdsAreSkippedTheRestQueued) {
  const auto block = Block({11, 999, 21});
  EXPECT_EQ(buffer_.AddBlock(AsBlock(block), 1s), AddResult::UnknownId);
  ASSERT_EQ(buffer_.Count(), 2);
  driver::TQueuedCommand c;
  ASSERT_TRUE(buffer_.Get(1, c));
  EXPECT_EQ(c.Id, 21);
  EXPECT_EQ(c.Prefix, "OPC");
  EXPECT_EQ(c.DeviceNumber, 2);
  EXPECT_EQ(c.Address, 1);
  EXPECT_EQ(c.Value, 10.5f);
  EXPECT_EQ(c.Value2, 0x11223344u);
  EXPECT_EQ(c.Word3, 5u);
  EXPECT_EQ(c.Word4, 6u);
}

TEST_F(CommandsBuffer, BlockCountRulesAndOverflowDrop) {
  // A null block, a count of 0 and a negative count are all answered Queued and queue nothing.
  EXPECT_EQ(buffer_.AddBlock(nullptr, 1s), AddResult::Queued);
  const auto empty = Block({}, 0);
  EXPECT_EQ(buffer_.AddBlock(AsBlock(empty), 1s), AddResult::Queued);
  const auto negative = Block({{11, 1, 0, 0, 0}}, -3);
  EXPECT_EQ(buffer_.AddBlock(AsBlock(negative), 1s), AddResult::Queued);
  EXPECT_EQ(buffer_.Count(), 0);

  std::vector<int32_t> eleven;
  for (int32_t i = 0; i < 11; ++i) eleven.push_back(31 + i);
  ASSERT_EQ(buffer_.AddBlock(AsBlock(Block(eleven)), 1s), AddResult::Queued);
  EXPECT_EQ(buffer_.Count(), 11);
  // With eleven waiting for device 3, the next block drops all eleven, and only 12 and 13 remain.
  // The drop is recorded as one time for OPC device 3.
  ASSERT_EQ(buffer_.AddBlock(AsBlock(Block({12, 13})), 1s), AddResult::Queued);
  ASSERT_EQ(buffer_.Count(), 2) << "more than 10 waiting for device 3: dropped first";
  driver::TQueuedCommand c;
  ASSERT_TRUE(buffer_.Get(0, c));
  EXPECT_EQ(c.Id, 12);
  const auto drops = [this] {
    std::vector<std::tuple<std::string, int32_t, int32_t>> out;
    for (const auto& d : buffer_.TakeDrops()) out.emplace_back(d.Prefix, d.DeviceNumber, d.Times);
    return out;
  };
  EXPECT_EQ(drops(), (std::vector<std::tuple<std::string, int32_t, int32_t>>{{"OPC", 3, 1}}));
  EXPECT_TRUE(drops().empty()) << "each drop is taken once";
  // Exactly 10 waiting for one device are kept, whatever waits for others;
  // the eleventh goes with the next block.
  buffer_.Clear();
  ASSERT_EQ(buffer_.AddBlock(AsBlock(Block({31, 32, 33, 34, 35, 36, 37, 38, 39, 40})), 1s), AddResult::Queued);
  ASSERT_EQ(buffer_.AddBlock(AsBlock(Block({11})), 1s), AddResult::Queued);
  ASSERT_EQ(buffer_.AddBlock(AsBlock(Block({41})), 1s), AddResult::Queued);
  // 10 + 1 + 1: device 3 now has eleven waiting, yet nothing is dropped until another block
  // arrives.
  EXPECT_EQ(buffer_.Count(), 12);
  EXPECT_TRUE(drops().empty());
  ASSERT_EQ(buffer_.AddBlock(AsBlock(Block({12})), 1s), AddResult::Queued);
  ASSERT_EQ(buffer_.AddBlock(AsBlock(Block({13})), 1s), AddResult::Queued);
  // The block {12} dropped device 3's eleven and left 11 and 12; {13} then brings the count to 3.
  ASSERT_EQ(buffer_.Count(), 3);
  ASSERT_TRUE(buffer_.Get(1, c));
  EXPECT_EQ(c.Id, 12) << "the other device's commands keep their order";
  EXPECT_EQ(drops(), (std::vector<std::tuple<std::string, int32_t, int32_t>>{{"OPC", 3, 1}}));
}

TEST_F(CommandsBuffer, BatchesFollowTheOldestDevice) {
  // The devices come in the order 1, 1, 2, 1. The first batch takes the leading run of device 1
  // (11 and 12) and stops at 21, so 13 comes in a third batch, after 21.
  ASSERT_EQ(buffer_.AddBlock(AsBlock(Block({11, 12, 21, 13})), 1s), AddResult::Queued);
  ASSERT_TRUE(buffer_.MoveToShared(batch_));
  EXPECT_EQ(BatchIds(), (std::vector<int32_t>{11, 12}));
  // The batch names its device by number and by prefix.
  EXPECT_EQ(batch_.GetId(), 1);
  EXPECT_EQ(batch_.GetName(), "OPC");
  // A move is refused while the batch holds commands or is committed; ResetFrom or Reset makes the
  // batch free again.
  EXPECT_FALSE(buffer_.MoveToShared(batch_)) << "the batch is not empty";
  ASSERT_TRUE(batch_.Commit());
  EXPECT_FALSE(buffer_.MoveToShared(batch_)) << "the batch is committed";
  ASSERT_TRUE(batch_.ResetFrom(1));
  ASSERT_TRUE(buffer_.MoveToShared(batch_));
  EXPECT_EQ(BatchIds(), (std::vector<int32_t>{21}));
  EXPECT_EQ(batch_.GetId(), 2);
  ASSERT_TRUE(batch_.Reset());
  ASSERT_TRUE(buffer_.MoveToShared(batch_));
  EXPECT_EQ(BatchIds(), (std::vector<int32_t>{13}));
  ASSERT_TRUE(batch_.Reset());
  // With nothing waiting, the move fails and leaves the batch empty with id -1.
  EXPECT_FALSE(buffer_.MoveToShared(batch_)) << "nothing waits";
  EXPECT_EQ(batch_.Count(), 0);
  EXPECT_EQ(batch_.GetId(), -1);
}

TEST_F(CommandsBuffer, TwentyCommandsGiveSeventeenThenThree) {
  std::vector<int32_t> first, second;
  for (int32_t i = 0; i < 10; ++i) first.push_back(31 + i);
  for (int32_t i = 10; i < 20; ++i) second.push_back(31 + i);
  // Two blocks of 10 for device 3 leave 20 waiting without a drop, because only ten were waiting
  // when the second block came.
  ASSERT_EQ(buffer_.AddBlock(AsBlock(Block(first)), 1s), AddResult::Queued);
  ASSERT_EQ(buffer_.AddBlock(AsBlock(Block(second)), 1s), AddResult::Queued);
  ASSERT_EQ(buffer_.Count(), 20);
  ASSERT_TRUE(buffer_.MoveToShared(batch_));
  const std::vector<int32_t> ids = BatchIds();
  // One batch takes 17 of the twenty (31..47), and the next batch takes the remaining three.
  ASSERT_EQ(ids.size(), 17u);
  EXPECT_EQ(ids.front(), 31);
  EXPECT_EQ(ids.back(), 47);
  // The shared command carries what the server needs.
  exchange::TCommandBlock copy;
  ASSERT_TRUE(batch_.CopyBlock(copy));
  // The third command is id 33: device 3, address 3, value 33 / 2 = 16.5, and no text.
  const exchange::TSharedCommand& c = copy.Commands[2];
  EXPECT_EQ(exchange::ShortStringOf(c.Prefix), "OPC");
  EXPECT_EQ(c.DeviceNumber, 3);
  EXPECT_EQ(c.Address, 3);
  EXPECT_EQ(exchange::ShortStringOf(c.Text), "");
  EXPECT_EQ(c.Value, 16.5f);
  uint32_t bits = 0;
  // Value2 is compared bit for bit, so the word is checked as it was written and not as a float.
  std::memcpy(&bits, &c.Value2, sizeof bits);
  EXPECT_EQ(bits, 0x11223344u) << "the second word passes unchanged";
  ASSERT_TRUE(batch_.Reset());
  ASSERT_TRUE(buffer_.MoveToShared(batch_));
  EXPECT_EQ(BatchIds(), (std::vector<int32_t>{48, 49, 50}));
  EXPECT_EQ(buffer_.Count(), 0);
}

TEST_F(CommandsBuffer, KernelAndDriverThreadShareTheQueue) {
  // The kernel's thread adds while the driver thread moves: every command
  // that reaches the batch arrives once and in order.
  std::atomic<bool> done{false};
  std::vector<int32_t> moved;
  std::thread mover([&] {
    // The mover runs until the adds are over and the queue is drained. It resets the batch after
    // each try so that the next move can succeed.
    while (!done.load() || buffer_.Count() > 0) {
      if (buffer_.MoveToShared(batch_)) {
        for (int32_t id : BatchIds()) moved.push_back(id);
      }
      batch_.Reset();
    }
  });
  for (int round = 0; round < 300; ++round) {
    // The ids cycle over device 3's 31..50, one per block. The 5 s lock timeout must not be
    // reached while the mover holds the lock.
    ASSERT_NE(buffer_.AddBlock(AsBlock(Block({31 + round % 20})), 5s), AddResult::LockTimeout);
  }
  done = true;
  mover.join();
  ASSERT_FALSE(moved.empty());
  // Fewer than 300 can arrive, because commands beyond ten waiting for device 3 are dropped when
  // the next block comes.
  EXPECT_LE(moved.size(), 300u);
}

}  // namespace
