/*
 * Turns write records from the kernel into queued commands and hands them to the shared section
 * one device at a time. AddBlock looks each record's Id up among the tags under lock_. Before it
 * queues anything, it drops all waiting commands of any device number with more than MaxWaiting
 * queued. Those drops are tallied per device in drops_ until TakeDrops or Discard collects them.
 * MoveToShared drains the head of the queue into a free batch while the device number stays the
 * same. Every public method except DevicesOf holds lock_ while it touches queue_ or drops_.
 */
#include "driver/CommandsBuffer.h"

#include "driver/TagTables.h"
#include "exchange/OPCSharedMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>
#include <utility>

namespace driver {

namespace {

// Adds times writes of (prefix, device) to the entry of that device in
// devices, appending one when it has none.
void CountWrites(std::vector<TCommandsBuffer::TDrop>& devices, const std::string& prefix, int32_t device, int32_t times) {
  // A device is matched on its number and its exact prefix text, so prefixes that differ only in
  // case count as different devices.
  const auto same = [&](const TCommandsBuffer::TDrop& d) { return d.DeviceNumber == device && d.Prefix == prefix; };
  auto it = std::find_if(devices.begin(), devices.end(), same);
  if (it == devices.end()) it = devices.insert(devices.end(), {prefix, device, 0});
  // Saturating add: with Times 2147483000 and times 1000, 1000 > 647 holds, so Times stays at
  // INT32_MAX instead of wrapping negative.
  it->Times = times > INT32_MAX - it->Times ? INT32_MAX : it->Times + times;
}

// The records lie back to back right after the header. Record i starts sizeof(TDrvWriteBlock) + i
// * sizeof(TDrvWriteRecord) bytes in, and memcpy reads it whatever its alignment.
TDrvWriteRecord RecordAt(const TDrvWriteBlock& block, int32_t i) {
  TDrvWriteRecord record;
  const auto* records = reinterpret_cast<const uint8_t*>(&block) + sizeof(TDrvWriteBlock);
  std::memcpy(&record, records + sizeof(TDrvWriteRecord) * static_cast<size_t>(i), sizeof record);
  return record;
}

}  // namespace

// Polls try_lock about once per millisecond until the deadline. Even with a wait of 0 it tries the
// lock once before it gives up.
bool TCommandsBuffer::TryLockFor(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!lock_.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TCommandsBuffer::AddResult TCommandsBuffer::AddBlock(const TDrvWriteBlock* block, std::chrono::milliseconds wait) {
  if (!TryLockFor(wait)) return AddResult::LockTimeout;
  // Adopts the lock TryLockFor already took, so every return below releases it.
  std::unique_lock guard(lock_, std::adopt_lock);
  // Runs before the block's own commands are queued, so they are never part of this drop; a null
  // block still triggers the check.
  DropOverrunDevices();
  if (block == nullptr) return AddResult::Queued;
  AddResult result = AddResult::Queued;
  for (int32_t i = 0; i < block->Count; ++i) {
    const TDrvWriteRecord record = RecordAt(*block, i);
    const TDRVVariable* tag = variables_.FindById(record.Id);
    // An unknown Id only marks the result; the block's later records are still queued.
    if (tag == nullptr) {
      result = AddResult::UnknownId;
      continue;
    }
    // Held by a unique_ptr while its strings are copied, so a throwing copy frees it.
    auto command = std::make_unique<TQueuedCommand>();
    command->Id = record.Id;
    command->Prefix = tag->Prefix;
    command->DeviceNumber = tag->DeviceNumber;
    command->Address = tag->Address;
    command->Value = record.Value;
    command->Value2 = record.Value2;
    command->Word3 = record.Word3;
    command->Word4 = record.Word4;
    queue_.Add(command.release());
  }
  return result;
}

void TCommandsBuffer::DropOverrunDevices() {
  // A queue of at most MaxWaiting commands cannot hold more than MaxWaiting for any single device.
  if (queue_.Count() <= MaxWaiting) return;
  std::unordered_map<int32_t, int32_t> waiting;
  // Waiting commands are counted by device number alone, across prefixes.
  for (int32_t i = 0; i < queue_.Count(); ++i) ++waiting[queue_.At(i)->DeviceNumber];
  if (std::none_of(waiting.begin(), waiting.end(), [](const auto& w) { return w.second > MaxWaiting; })) return;
  std::vector<std::unique_ptr<TQueuedCommand>> all;
  all.reserve(static_cast<size_t>(queue_.Count()));  // no throw below while both own the commands
  // The commands move into unique_ptrs, and the queue is refilled below with only the kept ones in
  // their old order.
  for (int32_t i = 0; i < queue_.Count(); ++i) all.emplace_back(queue_.At(i));
  queue_.RemoveAll();
  // Each device's Times rises at most once per call. For example, 12 dropped commands for one
  // device add 1, not 12.
  std::vector<size_t> counted;  // the entries of drops_ this drop has counted
  for (std::unique_ptr<TQueuedCommand>& c : all) {
    if (waiting[c->DeviceNumber] <= MaxWaiting) {
      queue_.Add(c.release());
      continue;
    }
    // A device is its prefix and number, as a batch is addressed.
    const auto same = [&c](const TDrop& d) { return d.DeviceNumber == c->DeviceNumber && d.Prefix == c->Prefix; };
    // An index equal to drops_.size() means no entry was found; the push_back then makes that
    // index valid.
    const auto index = static_cast<size_t>(std::find_if(drops_.begin(), drops_.end(), same) - drops_.begin());
    if (index == drops_.size()) drops_.push_back({c->Prefix, c->DeviceNumber, 0});
    if (std::find(counted.begin(), counted.end(), index) == counted.end()) {
      counted.push_back(index);
      if (drops_[index].Times < INT32_MAX) ++drops_[index].Times;
    }
  }
}

std::vector<TCommandsBuffer::TDrop> TCommandsBuffer::TakeDrops() {
  std::lock_guard guard(lock_);
  return std::exchange(drops_, {});
}

std::vector<TCommandsBuffer::TDrop> TCommandsBuffer::Discard() {
  std::lock_guard guard(lock_);
  std::vector<TDrop> devices;
  // Each queued command counts 1 toward its device, and each pending drop adds its Times. For
  // example, 3 queued for (OPC, 2) plus a drop entry with Times 1 gives one entry with Times 4.
  for (int32_t i = 0; i < queue_.Count(); ++i) CountWrites(devices, queue_.At(i)->Prefix, queue_.At(i)->DeviceNumber, 1);
  for (const TDrop& drop : drops_) CountWrites(devices, drop.Prefix, drop.DeviceNumber, drop.Times);
  queue_.FreeAll();
  drops_.clear();
  return devices;
}

// Takes no lock: it reads only the block and the tag list.
std::vector<TCommandsBuffer::TDrop> TCommandsBuffer::DevicesOf(const TDrvWriteBlock& block) const {
  std::vector<TDrop> devices;
  for (int32_t i = 0; i < block.Count; ++i) {
    if (const TDRVVariable* tag = variables_.FindById(RecordAt(block, i).Id)) {
      CountWrites(devices, tag->Prefix, tag->DeviceNumber, 1);
    }
  }
  return devices;
}

bool TCommandsBuffer::MoveToShared(exchange::TCommandsList& batch) {
  std::lock_guard guard(lock_);
  // The batch must be neither ready nor holding commands, which means the previous batch was
  // taken.
  if (batch.GetReady() != 0 || batch.Count() != 0) return false;
  int32_t device = -1;
  std::string name;
  bool moved = false;
  while (queue_.Count() > 0) {
    const TQueuedCommand& c = *queue_.At(0);
    // The first command fixes the batch's device number and name; the loop stops at the first
    // command with another number.
    if (!moved) {
      device = c.DeviceNumber;
      name = c.Prefix;
    } else if (c.DeviceNumber != device) {
      break;
    }
    exchange::TSharedCommand shared;
    // Zeroed so that fields not set below, and any padding, reach the section as zeros.
    std::memset(&shared, 0, sizeof shared);
    shared.Id = c.Id;
    exchange::SetShortString(shared.Prefix, c.Prefix);
    shared.DeviceNumber = c.DeviceNumber;
    shared.Address = c.Address;
    shared.Value = c.Value;
    std::memcpy(&shared.Value2, &c.Value2, sizeof shared.Value2);
    // If the batch refuses a command, that command stays at the head of the queue for a later
    // call.
    if (!batch.Add(shared)) break;
    moved = true;
    // The command is freed only after the batch accepted its copy.
    queue_.FreeAt(0);
    // Stops once the batch holds kMaxCommands commands.
    if (batch.Count() > exchange::kMaxCommands - 1) break;
  }
  if (!moved) {
    // Nothing moved, so the batch is reset and carries no device id or name.
    batch.Reset();
    return false;
  }
  batch.SetId(device);
  batch.SetName(name);
  return true;
}

int32_t TCommandsBuffer::Count() const {
  std::lock_guard guard(lock_);
  return queue_.Count();
}

void TCommandsBuffer::Clear() {
  std::lock_guard guard(lock_);
  queue_.FreeAll();
  drops_.clear();
}

bool TCommandsBuffer::Get(int32_t index, TQueuedCommand& out) const {
  std::lock_guard guard(lock_);
  const TQueuedCommand* c = queue_.At(index);
  if (c == nullptr) return false;
  out = *c;
  return true;
}

}  // namespace driver

