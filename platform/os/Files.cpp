/*
 * File helpers on POSIX calls: existence and identity checks, deletion, copying, path splitting,
 * whole-file reading, appending log lines and saving. Saving and copying go through
 * TFileReplacement, used in the order construct, optionally SetOwner, Write, then Commit. The
 * constructor removes temporary files that dead writers left beside the target and creates a new
 * one named after the target and this process's pid; Commit sets its mode, syncs and closes it,
 * renames it over the target and syncs the folder. Where the folder refuses new files, an existing
 * writable file is written in place instead, and the destructor removes a temporary file that was
 * never committed.
 */
#include "platform/os/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/os/Process.h"

namespace platform::os {

namespace {

// Start of the last path element.
size_t NameStart(std::string_view path) {
  // With no delimiter the whole path is the name, so the result is 0.
  const size_t slash = path.rfind(PathDelim);
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// Position of the extension's dot within the last element, or npos.
size_t ExtStart(std::string_view path) {
  const size_t dot = path.rfind('.');
  // A dot in the folder part is no extension: "dir.v1/file" has none. A leading dot counts, so
  // ".bashrc" is all extension.
  if (dot == std::string_view::npos || dot < NameStart(path)) return std::string_view::npos;
  return dot;
}

// Read-only means no write bit for owner, group or others, whatever the process's own rights.
bool IsReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// The writer's pid in a temporary file's name "<name>.unfinished-<pid>-XXXXXX",
// 0 when entry is no such file of name.
uint32_t LeftoverWriter(std::string_view entry, std::string_view name) {
  // After the prefix, expects 1 to 10 digits, a dash and exactly six more characters (size minus
  // dash position is 7), the pid being nonzero and within uint32. For example, the prefix followed
  // by "1234-Ab3xYz" gives 1234.
  const std::string prefix = std::string(name) + std::string(UnfinishedMark);
  if (!entry.starts_with(prefix)) return 0;
  entry.remove_prefix(prefix.size());
  const size_t dash = entry.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 10 || entry.size() - dash != 7) return 0;
  uint64_t pid = 0;
  for (const char c : entry.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + static_cast<uint64_t>(c - '0');
  }
  return pid > 0 && pid <= UINT32_MAX ? static_cast<uint32_t>(pid) : 0;
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

// Removes the temporary files of target whose writers are gone (a crash
// in the middle of a replacement); a live writer's file stays, also when
// its pid was reused by another process.
void RemoveLeftovers(const std::string& target) {
  // A target with no delimiter is looked for in "."; otherwise in its folder part, trailing
  // delimiter included.
  const std::string folder = NameStart(target) == 0 ? std::string(".") : ExtractFilePath(target);
  const std::string name = ExtractFileName(target);
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    const uint32_t writer = LeftoverWriter(entry->d_name, name);
    // This process's own temporary files are kept too, as another replacement of the same target
    // may be in progress.
    if (writer == 0 || writer == static_cast<uint32_t>(::getpid()) || IsProcessAlive(writer)) continue;
    struct stat st{};
    // Only regular files are removed, checked without following links, and both calls work
    // relative to the opened folder, so the name is taken in the folder that was listed.
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      (void)::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
  }
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st{};
  // stat follows links, so a link to a regular file counts; folders do not.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
  // Equal strings match even when nothing exists there; otherwise device and inode are compared,
  // so hard links and other spellings of one path match.
  if (a == b) return true;
  struct stat sa{};
  struct stat sb{};
  if (a.empty() || b.empty() || ::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool DeleteFile(const std::string& path) {
  struct stat st{};
  // lstat and unlink act on a symbolic link itself, not on its target; folders are refused.
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(path.c_str()) == 0;
}

bool CopyFile(const std::string& src, const std::string& dst, bool overwrite) {
  if (!FileExists(src) || dst.empty() || SameFile(src, dst)) return false;
  struct stat old{};
  // lstat does not follow links, so a dst that is a link has replaces false: the link itself is
  // replaced and the mode comes from the source.
  const bool exists = ::lstat(dst.c_str(), &old) == 0;
  const bool replaces = exists && S_ISREG(old.st_mode);
  if (exists) {
    if (!overwrite || S_ISDIR(old.st_mode)) return false;
    // An existing read-only regular file is refused.
    if (replaces && IsReadOnly(old)) return false;
  }
  const int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  TFileReplacement copy(dst);
  struct stat st{};
  bool read = ::fstat(in, &st) == 0;
  // The old owner is kept only when a regular file is replaced.
  if (replaces) copy.SetOwner(old.st_uid, old.st_gid);
  while (read && copy.Ok()) {
    char buffer[65536];
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    read = n >= 0;
    // End of file leaves read true; a failed write leaves read true, but Commit then refuses
    // because the replacement failed; a read error makes read false.
    if (n <= 0 || !copy.Write(std::string_view(buffer, static_cast<size_t>(n)))) break;
  }
  ::close(in);
  // A replaced file keeps its permission bits, setuid, setgid and sticky included; a new one takes
  // the source's. Without overwrite the rename refuses a dst that has appeared since the check.
  return read && copy.Commit((replaces ? old.st_mode : st.st_mode) & 07777, overwrite);
}

std::string ResolvedPath(const std::string& path) {
  std::string target = path;
  // A path through a symbolic link resolves to the file it points to, so that file is replaced,
  // not the link; a path that cannot be resolved, such as one not yet existing, is kept as given.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  return target;
}

TSaveResult SaveFileBytes(const std::string& path, std::string_view bytes, uint32_t newMode) {
  if (path.empty()) return TSaveResult::Failed;
  const std::string target = ResolvedPath(path);
  struct stat st{};
  const bool existed = ::stat(target.c_str(), &st) == 0;
  // An existing non-regular file answers Failed, a read-only regular one ReadOnly.
  if (existed && (!S_ISREG(st.st_mode) || IsReadOnly(st)))
    return S_ISREG(st.st_mode) ? TSaveResult::ReadOnly : TSaveResult::Failed;
  TFileReplacement replacement(target);
  if (existed) replacement.SetOwner(st.st_uid, st.st_gid);
  const bool saved = replacement.Write(bytes) && replacement.Commit(existed ? st.st_mode & 07777 : newMode);
  return saved ? TSaveResult::Saved : TSaveResult::Failed;
}

TFileReplacement::TFileReplacement(std::string target) : target_(std::move(target)) {
  // Stale temporary files of this target are removed before a new one is made, so crashes leave no
  // growing pile.
  RemoveLeftovers(target_);
  temp_ = target_ + std::string(UnfinishedMark) + std::to_string(::getpid()) + "-XXXXXX";
  // mkostemp replaces the six X characters in temp_ itself, so temp_ then names the file it
  // created.
  fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ >= 0) return;
  // Only a refusal by the folder leads to writing in place; any other error leaves fd_ negative,
  // so nothing can be written.
  const bool folderRefused = errno == EACCES || errno == EPERM;
  temp_.clear();  // nothing was created, so nothing is removed
  if (folderRefused) inPlace_ = OpenInPlace();
}

// Where the folder takes no new file, an existing regular file that the
// process may write is written in place, as a copy did before files were
// replaced whole.
bool TFileReplacement::OpenInPlace() {
  struct stat st{};
  // lstat and O_NOFOLLOW keep a symbolic link's target from being written, and read-only files are
  // refused.
  if (::lstat(target_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || IsReadOnly(st)) return false;
  fd_ = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  return fd_ >= 0;
}

TFileReplacement::~TFileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  // temp_ is still set only when the file was created and not renamed, so a committed file is
  // never removed.
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool TFileReplacement::Write(std::string_view bytes) {
  // Writes the remainder after each partial write; once failed_ is set, later calls to Write and
  // Commit refuse.
  while (Ok() && !failed_ && !bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure, so the loop cannot spin.
    failed_ = n <= 0;
    if (failed_) break;
    bytes.remove_prefix(static_cast<size_t>(n));
    // written_ lets an in-place Commit cut off the old file's tail: an old 100-byte file with 60
    // new bytes is truncated to 60.
    written_ += static_cast<uint64_t>(n);
  }
  return Ok() && !failed_;
}

void TFileReplacement::SetOwner(uint32_t uid, uint32_t gid) {
  // A file written in place keeps its owner; a failed fchown is ignored.
  if (Ok() && !inPlace_) (void)!::fchown(fd_, uid, gid);
}

bool TFileReplacement::Commit(uint32_t mode, bool replace) {
  if (!Ok() || failed_) return false;
  if (inPlace_) {
    // In place there is no rename or mode change: the file is truncated to the bytes written and
    // synced.
    const bool flushed = ::ftruncate(fd_, static_cast<off_t>(written_)) == 0 && ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return flushed && closed;
  }
  // The mode is set before the rename, so the target never appears with mkostemp's 0600.
  const bool flushed = ::fchmod(fd_, mode) == 0 && ::fsync(fd_) == 0;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!flushed || !closed) return false;
  // Without replace, RENAME_NOREPLACE fails on an existing target, and the destructor then removes
  // the temporary file.
  const bool renamed = replace ? ::rename(temp_.c_str(), target_.c_str()) == 0
                               : ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0;
  if (!renamed) return false;
  temp_.clear();  // it is the target now
  // Syncing the folder makes the rename itself durable.
  SyncFolderOf(target_);
  return true;
}

void SyncFolderOf(const std::string& path) {
  // Same folder rule as RemoveLeftovers.
  const std::string folder = NameStart(path) == 0 ? std::string(".") : ExtractFilePath(path);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

std::string ExtractFileExt(std::string_view path) {
  const size_t dot = ExtStart(path);
  // The extension keeps its dot: "a/b.txt" gives ".txt" and "a.tar.gz" gives ".gz".
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  const size_t dot = ExtStart(path);
  // ext replaces the old extension, dot included, or is appended when there is none: "a/b" with
  // ".txt" gives "a/b.txt".
  std::string result(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
  result += ext;
  return result;
}

std::string ExtractFilePath(std::string_view path) {
  // The folder keeps its trailing delimiter: "a/b.txt" gives "a/".
  return std::string(path.substr(0, NameStart(path)));
}

std::string ExtractFileName(std::string_view path) {
  return std::string(path.substr(NameStart(path)));
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string result(path);
  // An empty path stays empty.
  if (!result.empty() && result.back() != PathDelim) result += PathDelim;
  return result;
}

std::string ProgramPath() {
  std::vector<char> buffer(4096);
  // readlink neither terminates nor reports truncation, so a result that fills the buffer may be
  // cut off; the buffer doubles up to 32768 bytes before giving up with an empty string.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
  return std::string();
}

bool ReadFileBytes(const std::string& path, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // The size only reserves room; reading goes on to end of file, so files that report size 0 are
  // still read.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // On a read error bytes keep what was read before it, and the call answers false.
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

bool AppendLine(const std::string& path, std::string_view line) {
  if (path.empty()) return false;
  // A new file gets mode 0644, less the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string data(line);
  data += "\r\n";
  std::string_view rest(data);
  off_t start = -1;  // where the entry's first bytes went
  bool written = true;
  while (written && !rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (!written) break;
    // With O_APPEND the offset after the write is the end of the file, so subtracting n gives
    // where this entry began; it is taken on the first chunk only.
    if (start < 0) start = ::lseek(fd, 0, SEEK_CUR) - n;
    rest.remove_prefix(static_cast<size_t>(n));
  }
  // A short write (full disk, size limit) leaves no part of the entry for
  // the next one to follow.
  if (!written && start >= 0) (void)!::ftruncate(fd, start);
  const bool closed = ::close(fd) == 0;
  // True only when the whole line was written and the close succeeded.
  return written && closed;
}

}  // namespace platform::os
