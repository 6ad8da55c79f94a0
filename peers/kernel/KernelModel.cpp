/*
 * Keeps the kernel's state in one process-wide object guarded by a single mutex: the project
 * folder, domains in creation order, and a map of variable records by Id. Each record is built
 * once by MakeVariableInfo and copied into both the map and its domain's list. Lookups hand back
 * copies of records, never pointers into the containers. The log, navigator and error-box calls
 * copy their sink under the lock and call it after releasing it, so a sink may call back into the
 * model without deadlocking on the non-recursive mutex.
 */
#include "peers/kernel/KernelModel.h"

#include "platform/os/Files.h"
#include "platform/os/Text.h"

#include <algorithm>
#include <cstring>

namespace kernel {

namespace {

// Copies text into a zero-terminated field of size bytes, cut to fit.
void CopyField(char* field, size_t size, std::string_view text) {
  // size must be at least 1. With size 41 and a 50-byte text, n is 40: 40 bytes are copied and
  // byte 40 gets the terminator. Bytes after it are left as they were, which is why callers start
  // from a zeroed record.
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace

driver::TVLVariableInfo MakeVariableInfo(const VariableSpec& variable) {
  driver::TVLVariableInfo info{};
  info.Id = variable.Id;
  // The name is cut at exchange::kHostNameMax bytes rather than at the field's size, while the
  // routing may fill its whole field less the terminator.
  CopyField(info.Name, exchange::kHostNameMax + 1, variable.Name);
  CopyField(info.Routing, sizeof(info.Routing), variable.Routing);
  info.InitialValue = variable.Initial;
  info.LowLimit = variable.Low;
  info.HighLimit = variable.High;
  info.Deadband = variable.Deadband;
  info.Scale = variable.Scale;
  return info;
}

KernelModel& KernelModel::Instance() {
  static KernelModel model;
  return model;
}

void KernelModel::Reset() {
  // The sinks are dropped too, so nothing set before Reset is called afterwards; the singleton
  // object itself lives on.
  std::lock_guard guard(lock_);
  projectPath_.reset();
  domains_.clear();
  variables_.clear();
  navigatorAnswer_.reset();
  log_.clear();
  logSink_ = nullptr;
  navigatorSink_ = nullptr;
  errorBoxSink_ = nullptr;
}

void KernelModel::SetProjectDir(std::string dir) {
  std::lock_guard guard(lock_);
  // The stored path always ends in a delimiter, whether or not the caller's dir had one.
  projectPath_ = platform::os::IncludeTrailingPathDelimiter(dir);
}

std::optional<std::string> KernelModel::ProjectPath() const {
  std::lock_guard guard(lock_);
  return projectPath_;
}

int32_t KernelModel::AddDomain(std::string name) {
  std::lock_guard guard(lock_);
  // Domains are only removed all at once by Reset, so ids stay 1..n with id equal to position plus
  // 1; DomainInfo addresses them by position, VariableOfDomain by id.
  const auto id = static_cast<int32_t>(domains_.size() + 1);
  domains_.push_back(Domain{id, std::move(name), {}});
  return id;
}

bool KernelModel::AddVariable(int32_t domainId, const VariableSpec& variable) {
  std::lock_guard guard(lock_);
  // The duplicate Id check comes before the domain check, and either failure leaves the model
  // unchanged. A domainId of 0 puts the variable only in the Id map.
  if (FindById(variable.Id)) return false;
  Domain* domain = nullptr;
  if (domainId != 0) {
    auto it = std::find_if(domains_.begin(), domains_.end(), [&](const Domain& d) { return d.Id == domainId; });
    if (it == domains_.end()) return false;
    domain = &*it;
  }
  const driver::TVLVariableInfo info = MakeVariableInfo(variable);
  if (domain) domain->Variables.push_back(info);
  // The map and the domain list each hold their own copy, so ForgetVariable, which erases only the
  // map's, leaves the domain's entry in place.
  variables_.emplace(variable.Id, info);
  return true;
}

bool KernelModel::ForgetVariable(int32_t id) {
  std::lock_guard guard(lock_);
  return variables_.erase(id) == 1;
}

int32_t KernelModel::DomainCount() const {
  std::lock_guard guard(lock_);
  return static_cast<int32_t>(domains_.size());
}

bool KernelModel::DomainInfo(int32_t index, driver::TVLDomainInfo& info) const {
  std::lock_guard guard(lock_);
  if (index < 0 || index >= static_cast<int32_t>(domains_.size())) return false;
  const Domain& domain = domains_[static_cast<size_t>(index)];
  // The whole struct is zeroed before filling, so padding and the unused rest of Name are zero.
  std::memset(&info, 0, sizeof info);
  info.Size = driver::DomainInfoSize;
  info.DomainId = domain.Id;
  CopyField(info.Name, sizeof(info.Name), domain.Name);
  info.VariableCount = static_cast<int32_t>(domain.Variables.size());
  return true;
}

bool KernelModel::VariableOfDomain(int32_t domainId, int32_t index, driver::TVLVariableInfo& info) const {
  std::lock_guard guard(lock_);
  const Domain* domain = FindDomain(domainId);
  if (!domain || index < 0 || index >= static_cast<int32_t>(domain->Variables.size())) return false;
  info = domain->Variables[static_cast<size_t>(index)];
  return true;
}

bool KernelModel::VariableById(int32_t id, driver::TVLVariableInfo& info) const {
  std::lock_guard guard(lock_);
  const driver::TVLVariableInfo* found = FindById(id);
  if (!found) return false;
  info = *found;
  return true;
}

bool KernelModel::VariableByName(std::string_view name, driver::TVLVariableInfo& info) const {
  std::lock_guard guard(lock_);
  // A linear scan in Id order; the first record whose name matches wins. The name compared is the
  // one read back from the record, so it is the cut form, not the script's full text.
  for (const auto& [id, variable] : variables_) {
    if (platform::os::SameText(exchange::HostRecordName(variable), name)) {
      info = variable;
      return true;
    }
  }
  return false;
}

void KernelModel::SetNavigatorAnswer(std::optional<std::string> answer) {
  std::lock_guard guard(lock_);
  // Reading the answer does not clear it; it stays until set again.
  navigatorAnswer_ = std::move(answer);
}

std::optional<std::string> KernelModel::NavigatorAnswer() const {
  std::lock_guard guard(lock_);
  return navigatorAnswer_;
}

void KernelModel::SetSinks(LogSink log, NavigatorSink navigator, ErrorBoxSink errorBox) {
  std::lock_guard guard(lock_);
  logSink_ = std::move(log);
  navigatorSink_ = std::move(navigator);
  errorBoxSink_ = std::move(errorBox);
}

void KernelModel::AddLogItem(const driver::TLogItem& item) {
  LogSink sink;
  {
    std::lock_guard guard(lock_);
    // At kMaxLogItems the oldest item is dropped before the new one goes in, so the log never
    // holds more than that many.
    if (log_.size() >= kMaxLogItems) log_.pop_front();
    log_.push_back(item);
    sink = logSink_;
  }
  if (sink) sink(item);
}

void KernelModel::NotifyNavigator(driver::HostWindowHandle parent, std::string_view current) const {
  NavigatorSink sink;
  {
    std::lock_guard guard(lock_);
    sink = navigatorSink_;
  }
  if (sink) sink(parent, current);
}

void KernelModel::ShowErrorBox(driver::HostWindowHandle parent, std::string_view caption, std::string_view message,
                               int32_t flags) const {
  ErrorBoxSink sink;
  {
    std::lock_guard guard(lock_);
    sink = errorBoxSink_;
  }
  if (sink) sink(parent, caption, message, flags);
}

std::vector<driver::TLogItem> KernelModel::LogItems() const {
  std::lock_guard guard(lock_);
  // A snapshot copy, so the caller can read it while other threads keep logging.
  return {log_.begin(), log_.end()};
}

const driver::TVLVariableInfo* KernelModel::FindById(int32_t id) const {
  // Callers hold lock_; the pointer is valid only while they do and no variable is added or
  // erased.
  auto it = variables_.find(id);
  return it == variables_.end() ? nullptr : &it->second;
}

const KernelModel::Domain* KernelModel::FindDomain(int32_t id) const {
  for (const auto& domain : domains_) {
    if (domain.Id == id) return &domain;
  }
  return nullptr;
}

}  // namespace kernel
