#include "platform/os/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/os/Convert.h"
#include "platform/os/Files.h"
#include "platform/os/Text.h"

namespace platform::os {

namespace {

// A byte-order mark some editors put before the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A change waits at most this long for another writer of the folder.
constexpr uint32_t kLockWaitMs = 5000;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Trims the blanks of the profile format only, so that other control bytes
// (ESC in the system's settings lines) survive even at a value's ends.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

enum class LineKind { Section, Key, Other };

struct ParsedLine {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key
  std::string_view value;  // key lines only
};

ParsedLine Parse(std::string_view line) {
  const std::string_view s = TrimBlanks(line);
  ParsedLine parsed;
  if (s.empty() || s.front() == ';') return parsed;
  if (s.front() == '[') {
    const size_t close = s.find(']');
    parsed.kind = LineKind::Section;
    parsed.name = TrimBlanks(s.substr(1, close == std::string_view::npos ? s.size() - 1 : close - 1));
    return parsed;
  }
  const size_t eq = s.find('=');
  if (eq == std::string_view::npos) return parsed;
  parsed.kind = LineKind::Key;
  parsed.name = TrimBlanks(s.substr(0, eq));
  parsed.value = TrimBlanks(s.substr(eq + 1));
  return parsed;
}

enum class ReadResult { Ok, Missing, Failed };

// The file's lines, and whether a byte-order mark preceded the first one
// (a write puts it back).
struct TLines {
  std::vector<std::string> Lines;
  bool Bom = false;
};

ReadResult ReadLines(const std::string& path, TLines& file) {
  file = TLines{};
  std::vector<std::string>& lines = file.Lines;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
  struct stat st{};
  std::string data;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= MaxIniFileSize;
  while (ok) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    data.append(buffer, static_cast<size_t>(n));
    ok = data.size() <= MaxIniFileSize;
  }
  ::close(fd);
  if (!ok) return ReadResult::Failed;
  file.Bom = data.starts_with(kByteOrderMark);
  size_t start = file.Bom ? kByteOrderMark.size() : 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    size_t stop = end;
    if (stop > start && data[stop - 1] == '\r') --stop;
    lines.emplace_back(data, start, stop - start);
    start = end + 1;
  }
  return ReadResult::Ok;
}

// Lines of the file for reading: a file that cannot be read reads as empty.
std::vector<std::string> LinesForRead(const std::string& path) {
  TLines file;
  if (ReadLines(path, file) != ReadResult::Ok) file.Lines.clear();
  return std::move(file.Lines);
}

// Lines of the file for a change: a missing file is empty, an unreadable
// one refuses the change so that nothing is lost.
TLines LinesForWrite(const std::string& path) {
  TLines file;
  if (ReadLines(path, file) == ReadResult::Failed)
    throw EIniFileException("cannot read settings file " + path);
  return file;
}

// The file's bytes: the mark, then each line with CR LF.
std::string Joined(const TLines& file) {
  std::string data(file.Bom ? kByteOrderMark : "");
  for (const std::string& line : file.Lines) {
    data += line;
    data += "\r\n";
  }
  return data;
}

// The file a change replaces: the target of a link, so that the link stays.
std::string ResolveTarget(const std::string& path) {
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  return target;
}

// Replaces the file as a whole (TFileReplacement), so that a reader in
// another process sees either the old or the new contents, and a power cut
// leaves one of the two whole. A file the reader would refuse is not
// written.
void SaveLines(const std::string& path, const TLines& file) {
  const std::string data = Joined(file);
  if (data.size() > MaxIniFileSize) throw EIniFileException("settings file would exceed its size limit: " + path);
  const std::string target = ResolveTarget(path);
  struct stat st{};
  const bool existed = ::stat(target.c_str(), &st) == 0;
  TFileReplacement replacement(target);
  if (existed) replacement.SetOwner(st.st_uid, st.st_gid);
  if (!replacement.Write(data) || !replacement.Commit(existed ? st.st_mode & 07777 : 0644))
    throw EIniFileException("cannot write settings file " + path);
}

// Serialises read-modify-write cycles of all writers (threads and
// processes) of settings files in one folder. The lock sits on the folder
// because each change replaces the file itself.
class WriteLock {
 public:
  explicit WriteLock(const std::string& path) {
    std::string folder = ExtractFilePath(ResolveTarget(path));
    if (folder.empty()) folder = ".";
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw EIniFileException("cannot write settings file " + path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
        ::close(fd_);
        throw EIniFileException("settings file is busy: " + path);
      }
      ::usleep(1000);
    }
  }
  ~WriteLock() { ::close(fd_); }  // closing releases the lock
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  int fd_ = -1;
};

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

void CheckSection(std::string_view section) {
  if (section.empty() || HasLineBreak(section) || section.find(']') != std::string_view::npos)
    throw EIniFileException("invalid section name \"" + std::string(section) + "\"");
}

void CheckKey(std::string_view key) {
  if (key.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos ||
      key.front() == ';' || key.front() == '[')
    throw EIniFileException("invalid key name \"" + std::string(key) + "\"");
}

void CheckValue(std::string_view key, std::string_view value) {
  if (HasLineBreak(value)) throw EIniFileException("value of \"" + std::string(key) + "\" holds a line break");
}

// Removes every occurrence of the section with all its lines; true when
// there was one.
bool RemoveSection(std::vector<std::string>& lines, std::string_view section) {
  std::vector<std::string> kept;
  kept.reserve(lines.size());
  bool inSection = false;
  bool removed = false;
  for (std::string& line : lines) {
    const ParsedLine parsed = Parse(line);
    if (parsed.kind == LineKind::Section) inSection = SameText(parsed.name, section);
    if (inSection) removed = true;
    else kept.push_back(std::move(line));
  }
  lines = std::move(kept);
  return removed;
}

// Index of the first line holding key in a section named section.
std::optional<size_t> FindKey(const std::vector<std::string>& lines, std::string_view section,
                              std::string_view key) {
  bool inSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const ParsedLine parsed = Parse(lines[i]);
    if (parsed.kind == LineKind::Section) inSection = SameText(parsed.name, section);
    else if (inSection && parsed.kind == LineKind::Key && SameText(parsed.name, key)) return i;
  }
  return std::nullopt;
}

// Where a new key of section goes: after the last non-blank line of the
// section's first occurrence; nullopt when the section is missing.
std::optional<size_t> InsertPoint(const std::vector<std::string>& lines,
                                  std::string_view section) {
  std::optional<size_t> point;
  for (size_t i = 0; i < lines.size(); ++i) {
    const ParsedLine parsed = Parse(lines[i]);
    if (parsed.kind == LineKind::Section) {
      if (point) break;
      if (SameText(parsed.name, section)) point = i + 1;
    } else if (point && !TrimBlanks(lines[i]).empty()) {
      point = i + 1;
    }
  }
  return point;
}

// The lines of ReplaceSection: the header and one line per entry; none
// for no entries (a section without keys does not exist). Throws
// EIniFileException for a part that would not read back.
std::vector<std::string> SectionBlock(std::string_view section, const std::vector<TIniFile::TEntry>& entries) {
  CheckSection(section);
  std::vector<std::string> block;
  for (const TIniFile::TEntry& entry : entries) {
    const std::string_view key = TrimBlanks(entry.Key);
    CheckKey(key);
    CheckValue(key, entry.Value);
    block.push_back(std::string(key) + "=" + entry.Value);
  }
  if (!block.empty()) block.insert(block.begin(), "[" + std::string(section) + "]");
  return block;
}

// Puts block in place of every occurrence of section, at the end of the
// file after a blank line; false when the lines stay as they were.
bool PutSection(std::vector<std::string>& lines, std::string_view section, const std::vector<std::string>& block) {
  const bool removed = RemoveSection(lines, section);
  if (block.empty()) return removed;
  if (!lines.empty() && !TrimBlanks(lines.back()).empty()) lines.emplace_back();
  lines.insert(lines.end(), block.begin(), block.end());
  return true;
}

// The value of a key as an integer, def when it is none.
int32_t IntegerOr(const std::string& text, int32_t def) {
  int32_t value = 0;
  return TryStrToInt(text, value) ? value : def;
}

// A section's or key's name as lookups compare it.
std::string NameKey(std::string_view name) { return AnsiUpperCase(TrimBlanks(name)); }

}  // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) const {
  const std::vector<std::string> lines = LinesForRead(fileName_);
  const auto at = FindKey(lines, TrimBlanks(section), TrimBlanks(key));
  if (!at) return std::string(def);
  return std::string(Parse(lines[*at]).value);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  return IntegerOr(ReadString(section, key, ""), def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  CheckSection(section);
  CheckKey(key);
  CheckValue(key, value);

  const WriteLock lock(fileName_);
  TLines file = LinesForWrite(fileName_);
  std::vector<std::string>& lines = file.Lines;
  std::string entry;
  if (const auto at = FindKey(lines, section, key)) {
    entry = std::string(Parse(lines[*at]).name);  // keep the key as the file spells it
    entry += '=';
    entry += value;
    lines[*at] = std::move(entry);
  } else {
    entry = std::string(key) + "=" + std::string(value);
    if (const auto point = InsertPoint(lines, section)) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*point), std::move(entry));
    } else {
      if (!lines.empty() && !TrimBlanks(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + std::string(section) + "]");
      lines.push_back(std::move(entry));
    }
  }
  SaveLines(fileName_, file);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section) const {
  section = TrimBlanks(section);
  bool inSection = false;
  for (const std::string& line : LinesForRead(fileName_)) {
    const ParsedLine parsed = Parse(line);
    if (parsed.kind == LineKind::Section) inSection = SameText(parsed.name, section);
    else if (inSection && parsed.kind == LineKind::Key) return true;
  }
  return false;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindKey(LinesForRead(fileName_), TrimBlanks(section), TrimBlanks(key)).has_value();
}

void TIniFile::EraseSection(std::string_view section) {
  section = TrimBlanks(section);
  const WriteLock lock(fileName_);
  TLines file = LinesForWrite(fileName_);
  if (RemoveSection(file.Lines, section)) SaveLines(fileName_, file);
}

void TIniFile::ReplaceSection(std::string_view section, const std::vector<TEntry>& entries) {
  section = TrimBlanks(section);
  const std::vector<std::string> block = SectionBlock(section, entries);
  const WriteLock lock(fileName_);
  TLines file = LinesForWrite(fileName_);
  if (PutSection(file.Lines, section, block)) SaveLines(fileName_, file);
}

std::optional<std::size_t> TIniFile::ReplacedSize(std::string_view section,
                                                  const std::vector<TEntry>& entries) const {
  section = TrimBlanks(section);
  const std::vector<std::string> block = SectionBlock(section, entries);
  TLines file;
  if (ReadLines(fileName_, file) == ReadResult::Failed) return std::nullopt;
  PutSection(file.Lines, section, block);
  return Joined(file).size();
}

TIniSnapshot::TIniSnapshot(const std::string& fileName) {
  std::optional<std::string> section;  // none before the first header: such keys belong to no section
  for (const std::string& line : LinesForRead(fileName)) {
    const ParsedLine parsed = Parse(line);
    if (parsed.kind == LineKind::Section) {
      section = NameKey(parsed.name);
    } else if (parsed.kind == LineKind::Key && section) {
      sections_.insert(*section);
      values_.emplace(*section + '\n' + NameKey(parsed.name), std::string(parsed.value));  // the first one counts
    }
  }
}

const std::string* TIniSnapshot::Find(std::string_view section, std::string_view key) const {
  const auto at = values_.find(NameKey(section) + '\n' + NameKey(key));
  return at == values_.end() ? nullptr : &at->second;
}

std::string TIniSnapshot::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  const std::string* value = Find(section, key);
  return value != nullptr ? *value : std::string(def);
}

int32_t TIniSnapshot::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  return IntegerOr(ReadString(section, key, ""), def);
}

bool TIniSnapshot::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniSnapshot::SectionExists(std::string_view section) const { return sections_.contains(NameKey(section)); }

bool TIniSnapshot::ValueExists(std::string_view section, std::string_view key) const {
  return Find(section, key) != nullptr;
}

}  // namespace platform::os
