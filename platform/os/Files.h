#pragma once
// Files and paths. Paths are byte strings passed to the file system as they
// stand; the path delimiter is "/" (a backslash is an ordinary character on
// Linux). None of these throws; every function may be called from any
// thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::os {

inline constexpr char PathDelim = '/';

// True when path names an existing regular file (directories answer false).
bool FileExists(const std::string& path);

// Removes the file; false when it does not exist or cannot be removed.
bool DeleteFile(const std::string& path);

// Copies src to dst with its permissions, as a TFileReplacement: dst is
// replaced only by the whole, flushed copy; a link at dst is replaced, not
// written through. An existing dst is replaced only when overwrite is true;
// a dst without any write permission counts as read-only and is never
// replaced. False on every failure, dst then as it was and nothing left
// beside it.
bool CopyFile(const std::string& src, const std::string& dst, bool overwrite);

// A new file that replaces target only when whole: the bytes go to a
// temporary name in target's folder, and Commit flushes them and renames
// the file over target, so that target never holds a part (also after a
// power cut). Dropped without a successful Commit, the temporary file is
// removed and target stays as it was. One thread at a time.
class TFileReplacement {
 public:
  // Creates the temporary file (mode 0600 until Commit); Ok() is false when
  // it cannot be created.
  explicit TFileReplacement(std::string target);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  bool Ok() const { return fd_ >= 0; }
  // Appends bytes; false when they could not all be written (a full disk,
  // a size limit). After a failure Commit refuses.
  bool Write(std::string_view bytes);
  // Gives the file this owner where the process may (a change of owner
  // that is not allowed is no failure: the file then belongs to the
  // writer, as a new file would).
  void SetOwner(uint32_t uid, uint32_t gid);
  // Sets the permission bits, flushes the file, renames it over target
  // (replace false: only while no target exists) and flushes the folder.
  // False when any step before the rename failed; target then as it was.
  bool Commit(uint32_t mode, bool replace = true);

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool failed_ = false;
};

// Puts the folder's entries of path (a rename, a new file) on disk; a
// failure is not reported, the change itself has happened.
void SyncFolderOf(const std::string& path);

// True when both paths are spelled the same, or name one existing file
// (a symbolic link, a doubled separator, "." steps).
bool SameFile(const std::string& a, const std::string& b);

// The extension of the last path element, dot included ("" when none).
std::string ExtractFileExt(std::string_view path);
// Path with the extension of its last element replaced by ext (ext carries
// its dot; "" removes the extension); appended when there is none.
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// Everything up to and including the last delimiter ("" when none).
std::string ExtractFilePath(std::string_view path);
// The last path element.
std::string ExtractFileName(std::string_view path);
// Path with one delimiter at its end (an empty path stays empty).
std::string IncludeTrailingPathDelimiter(std::string_view path);

// The running program's own file, absolute ("" when it cannot be read).
std::string ProgramPath();

// Every byte of the file into bytes. False when it cannot be opened or a
// read fails (bytes then holds what was read).
bool ReadFileBytes(const std::string& path, std::string& bytes);

// Appends line and CR LF to the file in one write, creating the file when
// missing. False on any I/O error; a write that fails part-way (a full
// disk) is cut off again, so the file ends where it ended before. Never
// throws.
bool AppendLine(const std::string& path, std::string_view line);

}  // namespace platform::os
