#include "platform/os/IniFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <map>
#include <optional>
#include <vector>

#include "platform/os/Convert.h"
#include "platform/os/Files.h"
#include "platform/os/Text.h"

namespace platform::os {

namespace {

// The byte-order marks some editors put before the first line: UTF-8,
// and UTF-16 little- and big-endian.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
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

// The file's lines in the system's text, and how the file holds them.
struct TLines {
  std::vector<std::string> Lines;
  // A UTF-8 file (marked so): Lines hold its text converted, and a write
  // converts them back and puts the mark in front.
  bool Utf8 = false;
  // Of a UTF-8 file, each line whose conversion does not convert back (a
  // character the system's text lacks, a malformed byte), and each line of
  // the same text, by that text, in file order: a line still reading so is
  // written back as it was read, so that a save garbles no line.
  std::multimap<std::string, std::string> Kept;
};

// Splits data at LF, a CR before it dropped.
void SplitLines(std::string_view data, std::vector<std::string>& lines) {
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string_view::npos) end = data.size();
    size_t stop = end;
    if (stop > start && data[stop - 1] == '\r') --stop;
    lines.emplace_back(data.substr(start, stop - start));
    start = end + 1;
  }
}

// Turns the UTF-8 lines of file into the system's text, keeping the bytes
// of every line whose text is also that of a line that does not convert
// back, so that lines of one text keep their order when written.
void ConvertFromUtf8(TLines& file) {
  file.Utf8 = true;
  std::vector<std::string> raw = std::move(file.Lines);
  file.Lines.clear();
  std::set<std::string> lossy;
  for (const std::string& line : raw) {
    file.Lines.push_back(Utf8ToCp1251(line));
    if (Cp1251ToUtf8(file.Lines.back()) != line) lossy.insert(file.Lines.back());
  }
  if (lossy.empty()) return;
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (lossy.contains(file.Lines[i])) file.Kept.emplace(file.Lines[i], std::move(raw[i]));
}

TIniFileState ReadData(const std::string& path, std::string& data) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? TIniFileState::Missing : TIniFileState::Unreadable;
  struct stat st{};
  TIniFileState state = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? TIniFileState::Ok : TIniFileState::Unreadable;
  if (state == TIniFileState::Ok && static_cast<uint64_t>(st.st_size) > MaxIniFileSize) state = TIniFileState::TooLarge;
  while (state == TIniFileState::Ok) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) state = TIniFileState::Unreadable;
      break;
    }
    data.append(buffer, static_cast<size_t>(n));
    if (data.size() > MaxIniFileSize) state = TIniFileState::TooLarge;  // it grew while read
  }
  ::close(fd);
  return state;
}

TIniFileState ReadLines(const std::string& path, TLines& file) {
  file = TLines{};
  std::string data;
  const TIniFileState state = ReadData(path, data);
  if (state != TIniFileState::Ok) return state;
  if (data.starts_with(kUtf16LeMark) || data.starts_with(kUtf16BeMark)) return TIniFileState::Utf16;
  const bool utf8 = data.starts_with(kByteOrderMark);
  SplitLines(std::string_view(data).substr(utf8 ? kByteOrderMark.size() : 0), file.Lines);
  if (utf8) ConvertFromUtf8(file);
  return TIniFileState::Ok;
}

// Lines of the file for reading: a file that cannot be read reads as empty.
std::vector<std::string> LinesForRead(const std::string& path, TIniFileState* state = nullptr) {
  TLines file;
  const TIniFileState read = ReadLines(path, file);
  if (state != nullptr) *state = read;
  if (read != TIniFileState::Ok) file.Lines.clear();
  return std::move(file.Lines);
}

// Why a write refuses a file it cannot read.
std::string Refusal(TIniFileState state, const std::string& path) {
  switch (state) {
    case TIniFileState::TooLarge:
      return "settings file is larger than its size limit: " + path;
    case TIniFileState::Utf16:
      return "settings file is in UTF-16, which is not written: " + path;
    default:
      return "cannot read settings file " + path;
  }
}

// Lines of the file for a change: a missing file is empty, one that
// cannot be read refuses the change so that nothing is lost.
TLines LinesForWrite(const std::string& path) {
  TLines file;
  const TIniFileState state = ReadLines(path, file);
  if (state != TIniFileState::Ok && state != TIniFileState::Missing) throw EIniFileException(Refusal(state, path));
  return file;
}

// The file's bytes: each line with CR LF; a UTF-8 file's mark and lines
// in UTF-8, a line read so and not changed as it was read.
std::string Joined(const TLines& file) {
  std::string data(file.Utf8 ? kByteOrderMark : "");
  std::multimap<std::string, std::string> kept = file.Kept;
  for (const std::string& line : file.Lines) {
    if (!file.Utf8) {
      data += line;
    } else if (const auto at = kept.find(line); at != kept.end()) {
      data += at->second;
      kept.erase(at);
    } else {
      data += Cp1251ToUtf8(line);
    }
    data += "\r\n";
  }
  return data;
}

// Replaces the file as a whole (SaveFileBytes), so that a reader in
// another process sees either the old or the new contents, and a power cut
// leaves one of the two whole. A file the reader would refuse, or a file
// the user made read-only, is not written.
void SaveLines(const std::string& path, const TLines& file) {
  const std::string data = Joined(file);
  if (data.size() > MaxIniFileSize) throw EIniFileException("settings file would exceed its size limit: " + path);
  switch (SaveFileBytes(path, data)) {
    case TSaveResult::Saved:
      return;
    case TSaveResult::ReadOnly:
      throw EIniFileException("settings file is read-only: " + path);
    case TSaveResult::Failed:
      throw EIniFileException("cannot write settings file " + path);
  }
}

// Serialises read-modify-write cycles of all writers (threads and
// processes) of settings files in one folder. The lock sits on the folder
// because each change replaces the file itself.
class WriteLock {
 public:
  explicit WriteLock(const std::string& path) {
    std::string folder = ExtractFilePath(ResolvedPath(path));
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
  const TIniFileState state = ReadLines(fileName_, file);
  if (state != TIniFileState::Ok && state != TIniFileState::Missing) return std::nullopt;
  PutSection(file.Lines, section, block);
  return Joined(file).size();
}

std::optional<std::size_t> TIniFile::RewrittenSize() const {
  TLines file;
  const TIniFileState state = ReadLines(fileName_, file);
  if (state != TIniFileState::Ok && state != TIniFileState::Missing) return std::nullopt;
  return Joined(file).size();
}

TIniFileState IniFileState(const std::string& fileName) {
  TLines file;
  return ReadLines(fileName, file);
}

TIniSnapshot::TIniSnapshot(const std::string& fileName) {
  std::optional<std::string> section;  // none before the first header: such keys belong to no section
  for (const std::string& line : LinesForRead(fileName, &state_)) {
    const ParsedLine parsed = Parse(line);
    if (parsed.kind == LineKind::Section) {
      section = NameKey(parsed.name);
    } else if (parsed.kind == LineKind::Key && section) {
      sections_.insert(*section);
      const std::string key = *section + '\n' + NameKey(parsed.name);
      // The first one counts.
      if (values_.emplace(key, std::string(parsed.value)).second) keys_.push_back({*section, std::string(parsed.name)});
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

std::vector<std::string> TIniSnapshot::Keys(std::string_view section) const {
  const std::string name = NameKey(section);
  std::vector<std::string> keys;
  for (const auto& [owner, key] : keys_)
    if (owner == name) keys.push_back(key);
  return keys;
}

}  // namespace platform::os
