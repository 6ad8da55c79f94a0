#pragma once
// What a "waitfor" of halvorsten-host can still ask for: the events (value
// records, log codes) that arrived since a waitfor last passed them. A
// waitfor passes every event it looks at, so nothing older is kept, and
// at most the newest kMaxPending wait: a host that runs for days without a
// waitfor stays flat; what went unseen is counted per key, so that a
// waitfor that finds nothing can tell. One thread at a time (the owner
// locks).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>

namespace kernel {

class PendingEvents {
 public:
  struct Event {
    int32_t Key;  // variable id or log code
    float Value;
  };

  static constexpr size_t kMaxPending = 65536;

  // Appends e; the oldest event goes when kMaxPending are waiting, and is
  // counted under its key.
  void Add(const Event& e) {
    if (events_.size() >= kMaxPending) {
      ++discarded_[events_.front().Key];
      events_.pop_front();
    }
    events_.push_back(e);
  }
  // How many events of key went unseen since the last ForgetDiscarded.
  uint64_t Discarded(int32_t key) const {
    const auto it = discarded_.find(key);
    return it == discarded_.end() ? 0 : it->second;
  }
  // A waitfor has ended: the counts start again.
  void ForgetDiscarded() { discarded_.clear(); }
  // Passes events oldest first until one satisfies match, which is passed
  // too: true. Without a match every event is passed: false.
  bool Take(const std::function<bool(const Event&)>& match) {
    while (!events_.empty()) {
      const Event e = events_.front();
      events_.pop_front();
      if (match(e)) return true;
    }
    return false;
  }
  size_t Count() const { return events_.size(); }

 private:
  std::deque<Event> events_;
  // Keys are the kernel's variable ids and log codes: at most one entry
  // each.
  std::unordered_map<int32_t, uint64_t> discarded_;
};

}  // namespace kernel
