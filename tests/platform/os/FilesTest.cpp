/*
 * Tests the path and file helpers: splitting paths into folder, name and extension, existence and
 * deletion, copying with and without overwrite, replacing a file through a temporary one, telling
 * whether two paths name one file, the program's own path, and appending CRLF-ended lines. Some
 * cases need another process. InChild forks so that a writer can die partway through a
 * replacement, and Unprivileged drops root's rights so that permission checks also hold when the
 * suite runs as root. FileSizeLimit makes a disk look full for the append tests.
 */
#include "platform/os/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "tests/platform/os/FileSizeLimit.h"
#include "tests/platform/os/ScratchDir.h"

namespace {

using namespace platform::os;
using fwtest::FileSizeLimit;
using fwtest::ReadBytes;
using fwtest::ScratchDir;
using fwtest::WriteBytes;

// The names in folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  // The list is sorted so that comparisons with an expected list do not depend on the order in
  // which the folder is read.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs body in a child process that exits with body's answer; the parent
// answers it.
bool InChild(const std::function<bool()>& body) {
  // In the child, body's answer becomes exit code 0 or 1; _exit skips atexit handlers and gtest's
  // teardown there. The parent answers true only if the fork worked (-1 gives false), the wait
  // returned this child, and the child exited normally with 0.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body() ? 0 : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The user and group id the tests use as an owner without root's rights.
constexpr uid_t kNobody = 65534;

// Runs body without root's rights: as nobody in a child when root, else here.
bool Unprivileged(const std::function<bool()>& body) {
  if (::geteuid() != 0) return body();
  // setgid comes first because once the user id is no longer root, the process may not change its
  // group.
  return InChild([&body] { return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && body(); });
}

TEST(Paths, ExtensionsOfTheLastElementOnly) {
  EXPECT_EQ(ExtractFileExt("/opt/drv/Ferrowick_V30.srv"), ".srv");
  // The dot belongs to a folder, so the last element has no extension.
  EXPECT_EQ(ExtractFileExt("/opt/drv.d/server"), "");
  EXPECT_EQ(ExtractFileExt("a.tar.gz"), ".gz");
  // A trailing dot is an extension of its own, and ChangeFileExt with "" below drops the
  // extension.
  EXPECT_EQ(ExtractFileExt("name."), ".");
  EXPECT_EQ(ExtractFileExt(""), "");
  EXPECT_EQ(ChangeFileExt("/opt/drv/Ferrowick_V30.srv", ".ini"), "/opt/drv/Ferrowick_V30.ini");
  EXPECT_EQ(ChangeFileExt("/opt/drv.d/server", ".edd"), "/opt/drv.d/server.edd");
  EXPECT_EQ(ChangeFileExt("/opt/x.srv", ""), "/opt/x");
}

TEST(Paths, FolderAndName) {
  // The folder part keeps its trailing slash, and an empty path stays empty when a delimiter is
  // added.
  EXPECT_EQ(ExtractFilePath("/opt/drv/x.ini"), "/opt/drv/");
  EXPECT_EQ(ExtractFileName("/opt/drv/x.ini"), "x.ini");
  EXPECT_EQ(ExtractFilePath("x.ini"), "");
  EXPECT_EQ(ExtractFileName("x.ini"), "x.ini");
  EXPECT_EQ(ExtractFileName("/opt/drv/"), "");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/opt/drv"), "/opt/drv/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/opt/drv/"), "/opt/drv/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
}

TEST(Files, ExistsAndDelete) {
  ScratchDir dir;
  const std::string file = dir.File("a.txt");
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(DeleteFile(file));
  WriteBytes(file, "x");
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir.Path()));  // a folder is not a file
  EXPECT_FALSE(DeleteFile(dir.Path()));
  EXPECT_TRUE(DeleteFile(file));
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(FileExists(""));
}

TEST(Files, CopyOverwritesOnlyWhenAsked) {
  ScratchDir dir;
  const std::string src = dir.File("src.bin"), dst = dir.File("dst.bin");
  // The length is given so the NUL is kept; ESC, high bytes and CR LF check that the copy is byte
  // for byte.
  const std::string bytes("\x1B\0\xC0\xFF\r\n", 6);
  WriteBytes(src, bytes);
  ::chmod(src.c_str(), 0755);
  // The source was made 0755 just above, so the mode check below shows that the execute bits are
  // copied.
  ASSERT_TRUE(CopyFile(src, dst, false));
  EXPECT_EQ(ReadBytes(dst), bytes);
  struct stat st{};
  ASSERT_EQ(::stat(dst.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);  // a copied program stays runnable

  WriteBytes(dst, "old");
  // Without overwrite, an existing target makes the copy fail and leaves the target unchanged.
  EXPECT_FALSE(CopyFile(src, dst, false));
  EXPECT_EQ(ReadBytes(dst), "old");
  EXPECT_TRUE(CopyFile(src, dst, true));
  EXPECT_EQ(ReadBytes(dst), bytes);
}

TEST(Files, CopyRefusesWhatItCannotDo) {
  ScratchDir dir;
  const std::string src = dir.File("src.ini"), dst = dir.File("dst.ini");
  EXPECT_FALSE(CopyFile(src, dst, true));  // no source
  EXPECT_FALSE(FileExists(dst));
  WriteBytes(src, "new");
  WriteBytes(dst, "protected");
  ::chmod(dst.c_str(), 0444);
  // The target was made 0444 just above; it is refused even for root, who could otherwise write
  // it.
  EXPECT_FALSE(CopyFile(src, dst, true));  // read-only target, also for root
  EXPECT_EQ(ReadBytes(dst), "protected");
  // Copying a file onto itself is refused and leaves its content unchanged.
  EXPECT_FALSE(CopyFile(src, src, true));
  EXPECT_EQ(ReadBytes(src), "new");
  EXPECT_FALSE(CopyFile(src, dir.File("no/such/folder"), true));
}

// A writer killed in the middle of a replacement leaves its temporary file,
// named for what it is; the next replacement of that file removes it, never
// the file of a writer that is still alive (pid 1 here) nor any other file.
TEST(FileReplacement, WhatADeadWriterLeftGoesWithTheNextReplacement) {
  ScratchDir dir;
  const std::string src = dir.File("new.srv"), dst = dir.File("Ferrowick_V30.srv");
  const std::string prefix = "Ferrowick_V30.srv.unfinished-";
  WriteBytes(src, std::string(100000, 'n'));
  WriteBytes(dst, "old");
  ASSERT_TRUE(InChild([&] {
    // The child writes part of a replacement and then _exits, leaving the temporary file it named
    // with its process id.
    TFileReplacement cut(dst);
    ::_exit(cut.Write(std::string(5000, 'p')) ? 0 : 1);  // cut off: no destructor runs
    return false;
  }));
  std::vector<std::string> left = Names(dir.Path());
  std::erase_if(left, [&](const std::string& n) { return !n.starts_with(prefix); });
  ASSERT_EQ(left.size(), 1u) << "the cut-off copy's file";
  // The leftover name is the prefix, then the process id, then '-' and a suffix, so
  // "<prefix>4321-Xy12Ab" gives "4321".
  const std::string dead = left[0].substr(prefix.size(), left[0].rfind('-') - prefix.size());
  // None of these may go: one belongs to pid 1, one has no id-and-suffix shape, and one is the
  // dead writer's file for another target.
  const std::vector<std::string> kept = {prefix + "1-AbCdEf", prefix + "notes",
                                         "Ferrowick_V30.edd.unfinished-" + dead + "-AbCdEf"};
  for (const std::string& name : kept) WriteBytes(dir.File(name), "kept");

  // Replacing with overwrite removes the dead writer's leftover, so only the kept names remain
  // beside the two files.
  ASSERT_TRUE(CopyFile(src, dst, true));
  EXPECT_EQ(ReadBytes(dst), std::string(100000, 'n'));
  std::vector<std::string> after = Names(dir.Path()), expected = kept;
  expected.insert(expected.end(), {"Ferrowick_V30.srv", "new.srv"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(after, expected);
}

// A folder that takes no new file, holding a file the user may write: the
// copy writes the file in place, as copies did before they replaced files.
TEST(Files, CopyIntoAFolderThatTakesNoNewFileWritesInPlace) {
  ScratchDir dir;
  ::chmod(dir.Path().c_str(), 0755);
  // The scratch folder was opened to 0755 above so that the unprivileged child can reach the file.
  const std::string folder = dir.File("installed"), src = dir.File("new.srv");
  const std::string dst = folder + "/Ferrowick_V30.srv";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  WriteBytes(src, "new program");
  WriteBytes(dst, "the old program, longer");
  ::chmod(src.c_str(), 0755);
  ::chmod(dst.c_str(), 0640);
  // When run as root, the target goes to nobody so that the unprivileged child may write it.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dst.c_str(), kNobody, kNobody), 0);
  }
  ::chmod(folder.c_str(), 0555);
  // The folder has just been set to 0555, so no temporary file can be created in it for a
  // replacement.
  struct stat before{}, after{};
  ASSERT_EQ(::stat(dst.c_str(), &before), 0);

  EXPECT_TRUE(Unprivileged([&] { return CopyFile(src, dst, true); }));
  EXPECT_EQ(ReadBytes(dst), "new program");
  ASSERT_EQ(::stat(dst.c_str(), &after), 0);
  // The same inode and mode show the file was written in place; the single name shows that no
  // temporary file was left behind.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(folder), std::vector<std::string>{"Ferrowick_V30.srv"});
  ::chmod(folder.c_str(), 0755);
}

// A replaced file keeps its owner and mode, as a file written in place did.
TEST(Files, AReplacedFileKeepsItsOwnerAndMode) {
  // chown to another owner needs root, so without it the test is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
  ScratchDir dir;
  const std::string src = dir.File("source");
  WriteBytes(src, "new");
  ::chmod(src.c_str(), 0755);
  // Two modes, and an owner (1000) other than the copier, show that the replacement takes both
  // from the file it replaces.
  for (const auto& [name, mode] : {std::pair{"Ferrowick_V30.ini", 0600u}, std::pair{"Ferrowick_V30.srv", 0750u}}) {
    const std::string dst = dir.File(name);
    WriteBytes(dst, "old");
    ASSERT_EQ(::chown(dst.c_str(), 1000, 1000), 0);
    ::chmod(dst.c_str(), mode);
    ASSERT_TRUE(CopyFile(src, dst, true));
    struct stat st{};
    ASSERT_EQ(::stat(dst.c_str(), &st), 0);
    EXPECT_EQ(ReadBytes(dst), "new");
    EXPECT_EQ(std::tuple(st.st_uid, st.st_gid, st.st_mode & 07777), std::tuple(1000u, 1000u, mode)) << name;
  }
}

TEST(Files, SameFileIsExactSpellingOrOneExistingFile) {
  ScratchDir dir;
  const std::string file = dir.File("Ferrowick_V30.srv");
  WriteBytes(file, "x");
  WriteBytes(dir.File("other.srv"), "x");
  std::filesystem::create_symlink(dir.Path(), dir.File("link"));
  EXPECT_TRUE(SameFile(file, file));
  // A doubled slash, a "." element and a symlinked folder all resolve to the same file.
  EXPECT_TRUE(SameFile(file, dir.Path() + "//Ferrowick_V30.srv"));
  EXPECT_TRUE(SameFile(file, dir.Path() + "/./Ferrowick_V30.srv"));
  EXPECT_TRUE(SameFile(file, dir.File("link/Ferrowick_V30.srv")));
  EXPECT_FALSE(SameFile(file, dir.File("FERROWICK_V30.SRV")));  // case counts
  EXPECT_FALSE(SameFile(file, dir.File("other.srv")));           // equal bytes, two files
  // A missing file matches only its exact spelling; any other spelling has nothing on disk to
  // compare.
  EXPECT_TRUE(SameFile(dir.File("none"), dir.File("none")));
  EXPECT_FALSE(SameFile(dir.File("none"), dir.Path() + "//none"));  // nothing to compare
  EXPECT_FALSE(SameFile("", file));
}

TEST(Files, ProgramPathIsThisTestProgram) {
  const std::string path = ProgramPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(FileExists(path));
  // equivalent compares the files themselves, so this holds whatever spelling ProgramPath uses.
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

TEST(AppendLine, CreatesAndAppendsWithCrLf) {
  ScratchDir dir;
  const std::string log = dir.File("x.log");
  EXPECT_TRUE(AppendLine(log, "OPCSRV\tfirst"));
  EXPECT_TRUE(AppendLine(log, ""));
  EXPECT_TRUE(AppendLine(log, "\xCE\xF8\xE8\xE1\xEA\xE0"));
  // Each line gets CRLF, an empty line is just CRLF, and high bytes are written unchanged.
  EXPECT_EQ(ReadBytes(log), "OPCSRV\tfirst\r\n\r\n\xCE\xF8\xE8\xE1\xEA\xE0\r\n");
}

TEST(AppendLine, ErrorsAreAnsweredNotThrown) {
  ScratchDir dir;
  EXPECT_FALSE(AppendLine(dir.File("missing/folder/x.log"), "line"));
  EXPECT_FALSE(AppendLine(dir.Path(), "line"));  // a folder
  EXPECT_FALSE(AppendLine("", "line"));
  if (std::filesystem::exists("/dev/full")) {
    // /dev/full fails every write, as a full disk would.
    EXPECT_FALSE(AppendLine("/dev/full", "line"));  // disk full
  }
}

TEST(AppendLine, AWriteThatFailsPartWayLeavesNothingOfItsLine) {
  ScratchDir dir;
  const std::string log = dir.File("full.log");
  ASSERT_TRUE(AppendLine(log, "first"));
  bool longLine = true, next = false;
  {
    // "first\r\n" is 7 bytes and the limit allows 10 more. The 22-byte long line crosses it and
    // fails. "second\r\n" (8 bytes) ends at 15, within 17, only if the part of the long line
    // already written was removed.
    const FileSizeLimit limit(7 + 10);  // the disk fills up inside the next line
    longLine = AppendLine(log, std::string(20, 'x'));
    next = AppendLine(log, "second");
  }
  EXPECT_FALSE(longLine);
  EXPECT_TRUE(next);
  EXPECT_EQ(ReadBytes(log), "first\r\nsecond\r\n");
}

TEST(AppendLine, ConcurrentWritersNeverMixLines) {
  ScratchDir dir;
  const std::string log = dir.File("shared.log");
  std::vector<std::thread> writers;
  // Four writers each append 200 lines of 100 equal letters; the answers of AppendLine are not
  // checked here.
  for (char c = 'a'; c < 'e'; ++c)
    writers.emplace_back([&log, c] {
      for (int i = 0; i < 200; ++i) AppendLine(log, std::string(100, c));
    });
  for (auto& w : writers) w.join();
  const std::string text = ReadBytes(log);
  // 4 × 200 × 102 bytes (100 letters plus CRLF) make 81600 bytes.
  ASSERT_EQ(text.size(), 4u * 200 * 102);
  for (size_t at = 0; at < text.size(); at += 102) {
    ASSERT_EQ(text.substr(at + 100, 2), "\r\n");
    // Every 102-byte slot must hold one letter up to its CR, so no line was split by another
    // writer.
    ASSERT_EQ(text.find_first_not_of(text[at], at), at + 100);
  }
}

}  // namespace
