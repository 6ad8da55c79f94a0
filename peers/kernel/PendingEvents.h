#pragma once
// What a "waitfor" of halvorsten-host can still ask for: the events (value
// records, log codes) that arrived since a waitfor last passed them. A
// waitfor passes every event it looks at, so nothing older is kept, and
// at most the newest kMaxPending wait: a host that runs for days without a
// waitfor stays flat. One thread at a time (the owner locks).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

namespace kernel {

class PendingEvents {
 public:
  struct Event {
    int32_t Key;  // variable id or log code
    float Value;
  };

  static constexpr size_t kMaxPending = 65536;

  // Appends e; the oldest event goes when kMaxPending are waiting.
  void Add(const Event& e) {
    if (events_.size() >= kMaxPending) events_.pop_front();
    events_.push_back(e);
  }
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
};

}  // namespace kernel
