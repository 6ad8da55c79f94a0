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

// Copies src to dst, as a TFileReplacement: dst is replaced only by the
// whole, flushed copy; a link at dst is replaced, not written through. A
// new dst gets src's permissions; an existing file keeps its owner and
// mode. An existing dst is replaced only when overwrite is true; a dst
// without any write permission counts as read-only and is never replaced.
// False on every failure, dst then as it was and nothing left beside it
// (but see TFileReplacement on a folder that takes no new file).
bool CopyFile(const std::string& src, const std::string& dst, bool overwrite);

// What SaveFileBytes did.
enum class TSaveResult { Saved, ReadOnly, Failed };

// Replaces the contents of the file at path (a symbolic link: of the file
// it names, so the link stays) by bytes, as a TFileReplacement. An
// existing file keeps its owner and mode, a new one gets newMode. A file
// without any write permission is refused as read-only, as CopyFile
// refuses it. Unless Saved, the file is as it was.
TSaveResult SaveFileBytes(const std::string& path, std::string_view bytes, uint32_t newMode = 0644);

// The file a write through path reaches: the target of a link, else path.
std::string ResolvedPath(const std::string& path);

// Marks the temporary files of TFileReplacement:
// "<target>.unfinished-<pid>-XXXXXX", pid that of the writer.
inline constexpr std::string_view UnfinishedMark = ".unfinished-";

// A new file that replaces target only when whole: the bytes go to a
// temporary file "<target>.unfinished-<pid>-XXXXXX" in target's folder,
// and Commit flushes them and renames the file over target, so that
// target never holds a part (also after a power cut). Dropped without a
// successful Commit, the temporary file is removed and target stays as it
// was. Each replacement first removes the temporary files of target that
// writers which are no longer alive left (a crash). Where the folder takes
// no new file but target is an existing regular file the process may
// write, the bytes go into target itself (InPlace()): a failure then
// leaves target cut or mixed. One thread at a time.
class TFileReplacement {
 public:
  // Creates the temporary file (mode 0600 until Commit), or opens target
  // in place as above; Ok() is false when neither can be done.
  explicit TFileReplacement(std::string target);
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  bool Ok() const { return fd_ >= 0; }
  bool InPlace() const { return inPlace_; }
  // Appends bytes; false when they could not all be written (a full disk,
  // a size limit). After a failure Commit refuses.
  bool Write(std::string_view bytes);
  // Gives the file this owner where the process may (a change of owner
  // that is not allowed is no failure: the file then belongs to the
  // writer, as a new file would). Nothing in place.
  void SetOwner(uint32_t uid, uint32_t gid);
  // Sets the permission bits, flushes the file, renames it over target
  // (replace false: only while no target exists) and flushes the folder.
  // False when any step before the rename failed; target then as it was.
  // In place: cuts target after the bytes written and flushes it; the mode
  // stays target's own (target exists there, which a caller that does not
  // replace has refused already).
  bool Commit(uint32_t mode, bool replace = true);

 private:
  bool OpenInPlace();

  std::string target_;
  std::string temp_;
  int fd_ = -1;
  bool failed_ = false;
  bool inPlace_ = false;
  uint64_t written_ = 0;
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
