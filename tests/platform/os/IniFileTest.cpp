/*
 * Tests the INI reader and writer. It covers a missing file, names that match without regard to
 * case, trimming, integer and bool parsing, and writes that keep every untouched line in place. It
 * also covers erasing sections and replacing them all or nothing, byte order marks and encodings,
 * refused and read-only files, the order in which a write reaches the disk, and concurrent
 * writers. Two TIniFile objects see each other's writes at once, while a TIniSnapshot answers from
 * one reading. This program puts its own fsync and rename in front of the C library's, and a
 * DiskCallRecording collects their calls into a vector.
 */
#include "platform/os/IniFile.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/Files.h"
#include "platform/os/Text.h"
#include "tests/platform/os/ScratchDir.h"

// This program's fsync and rename stand in front of the C library's: while
// a recording runs they note each call with the path it concerns, in the
// order a write reaches the disk.
namespace {

// The lock guards both the pointer and the vector it points to, since the calls may come from any
// thread; null means no recording.
std::mutex g_diskCallsLock;
std::vector<std::string>* g_diskCalls = nullptr;

void NoteDiskCall(std::string call) {
  std::lock_guard guard(g_diskCallsLock);
  if (g_diskCalls != nullptr) g_diskCalls->push_back(std::move(call));
}

class DiskCallRecording {
 public:
  // The vector must outlive the recording; the destructor sets the pointer back to null so that
  // later calls go nowhere.
  explicit DiskCallRecording(std::vector<std::string>& calls) {
    std::lock_guard guard(g_diskCallsLock);
    g_diskCalls = &calls;
  }
  ~DiskCallRecording() {
    std::lock_guard guard(g_diskCallsLock);
    g_diskCalls = nullptr;
  }
  DiskCallRecording(const DiskCallRecording&) = delete;
  DiskCallRecording& operator=(const DiskCallRecording&) = delete;
};

}  // namespace

extern "C" int fsync(int fd) {
  std::error_code ec;
  // The descriptor is named by reading its /proc link; if that fails, ec is set and the path is
  // empty.
  NoteDiskCall("fsync " + std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string());
  // The C library's fsync is looked up once through RTLD_NEXT, so every call still reaches the
  // disk.
  static const auto next = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  return next(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  // Only the target path is noted, since the tests check which file a rename replaces.
  NoteDiskCall(std::string("rename ") + to);
  static const auto next = reinterpret_cast<int (*)(const char*, const char*)>(::dlsym(RTLD_NEXT, "rename"));
  return next(from, to);
}

namespace {

using namespace platform::os;
using namespace platform::os::literals;
using fwtest::ReadBytes;
using fwtest::ScratchDir;
using fwtest::WriteBytes;

TEST(IniFile, MissingFileReadsAsEmptyAndStaysMissing) {
  ScratchDir dir;
  TIniFile ini(dir.File("none.ini"));
  EXPECT_EQ(ini.ReadString("OPCSRV", "Name", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("OPCSRV", "Device_Count", -3), -3);
  EXPECT_TRUE(ini.ReadBool("OPCSRV", "Auto Run Server", true));
  EXPECT_FALSE(ini.SectionExists("OPCSRV"));
  EXPECT_FALSE(ini.ValueExists("OPCSRV", "Name"));
  // Erasing a section of a missing file does not create the file.
  ini.EraseSection("OPCSRV");
  EXPECT_FALSE(FileExists(ini.FileName()));
}

TEST(IniFile, FirstWriteCreatesTheFileWithCrLf) {
  ScratchDir dir;
  TIniFile ini(dir.File("new.ini"));
  ini.WriteInteger("OPCSRV", "Device_Count", 2);
  ini.WriteBool("OPCSRV", "Error Manager", true);
  ini.WriteBool("OPCSRV", "LOG Manager", false);
  ini.WriteString("Other", "Key", "v");
  // Bools are written as 1 and 0, and a new section is set off from the one before it by a blank
  // line.
  EXPECT_EQ(ReadBytes(ini.FileName()),
            "[OPCSRV]\r\nDevice_Count=2\r\nError Manager=1\r\nLOG Manager=0\r\n"
            "\r\n[Other]\r\nKey=v\r\n");
  EXPECT_TRUE(ini.SectionExists("OPCSRV"));
  EXPECT_TRUE(ini.ReadBool("OPCSRV", "Error Manager", false));
  EXPECT_FALSE(ini.ReadBool("OPCSRV", "LOG Manager", true));
}

TEST(IniFile, NamesMatchWithoutCaseIncludingCyrillic) {
  ScratchDir dir;
  TIniFile ini(dir.File("case.ini"));
  const std::string section("Настройки Ёлки"_cp);
  const std::string upper("НАСТРОЙКИ ЁЛКИ"_cp);
  const std::string key("Ключ"_cp);
  ini.WriteString(section, key, "1");
  EXPECT_EQ(ini.ReadString(upper, "КЛЮЧ"_cp, ""), "1");
  EXPECT_TRUE(ini.ValueExists(AnsiLowerCase(section), "ключ"_cp));
  // Lookup ignores case, so the existing line is updated with its own spelling.
  ini.WriteString(upper, "КЛЮЧ"_cp, "2");  // updates, keeps the file's spelling
  EXPECT_EQ(ReadBytes(ini.FileName()), "[" + section + "]\r\n" + key + "=2\r\n");
  // Blanks around a section name are trimmed before lookup.
  EXPECT_TRUE(ini.SectionExists("  " + upper + " "));
}

TEST(IniFile, ValuesAreTrimmedOfBlanksOnly) {
  ScratchDir dir;
  const std::string path = dir.File("trim.ini");
  // The literal is split after \x1B so that 'a' is not read as a hex digit of the escape; only
  // spaces and tabs are trimmed, not ESC.
  WriteBytes(path, " [ Sect ] \r\n  Key  =  two  words \t\r\nEsc=\x1B" "a\x1B\r\nEmpty=\r\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Sect", "Key", "x"), "two  words");
  EXPECT_EQ(ini.ReadString("Sect", "Esc", "x"), "\x1B" "a\x1B");
  EXPECT_EQ(ini.ReadString("Sect", "Empty", "x"), "");
  EXPECT_EQ(ini.ReadString(" sect ", " key ", "x"), "two  words");
}

TEST(IniFile, EscAndCp1251BytesRoundTrip) {
  ScratchDir dir;
  TIniFile ini(dir.File("bytes.ini"));
  // One value carries several fields joined by ESC. A second object reads them back from disk,
  // together with every byte from 0x80 to 0xFF.
  const std::string settings = "Name=" + std::string("Котёл №1"_cp) +
                               "\x1BPrefix=K1\x1BOPCServerName=Sim.1\x1B" "Enabled=1";
  std::string allHigh;
  for (int c = 0x80; c <= 0xFF; ++c) allHigh += static_cast<char>(c);
  ini.WriteString("OPCSRV", "Device_0", settings);
  ini.WriteString("OPCSRV", "High", allHigh);
  ini.WriteString("OPCSRV", "EscEnds", "\x1B" "mid\x1B");
  TIniFile other(ini.FileName());
  EXPECT_EQ(other.ReadString("OPCSRV", "Device_0", ""), settings);
  EXPECT_EQ(other.ReadString("OPCSRV", "High", ""), allHigh);
  EXPECT_EQ(other.ReadString("OPCSRV", "EscEnds", ""), "\x1B" "mid\x1B");
  EXPECT_NE(ReadBytes(ini.FileName()).find(settings + "\r\n"), std::string::npos);
}

TEST(IniFile, IntegersFallBackToTheDefault) {
  ScratchDir dir;
  const std::string path = dir.File("int.ini");
  WriteBytes(path,
             "[S]\r\nDec= -7 \r\nDollar=$1F\r\nHex=0x1F\r\nBad=12abc\r\nEmpty=\r\n"
             "Big=99999999999\r\nZero=0\r\nTwo=2\r\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("S", "Dec", 5), -7);
  EXPECT_EQ(ini.ReadInteger("S", "Dollar", 5), 31);
  EXPECT_EQ(ini.ReadInteger("S", "Hex", 5), 31);
  EXPECT_EQ(ini.ReadInteger("S", "Bad", 5), 5);
  EXPECT_EQ(ini.ReadInteger("S", "Empty", 5), 5);
  EXPECT_EQ(ini.ReadInteger("S", "Big", 5), 5);
  EXPECT_FALSE(ini.ReadBool("S", "Zero", true));
  EXPECT_TRUE(ini.ReadBool("S", "Two", false));
  // For ReadBool, 0 is false and any other integer is true; a value that is not a number gives the
  // default.
  EXPECT_TRUE(ini.ReadBool("S", "Bad", true));
  EXPECT_FALSE(ini.ReadBool("S", "Bad", false));
}

TEST(IniFile, WritingKeepsEveryOtherLineInItsPlace) {
  ScratchDir dir;
  const std::string path = dir.File("keep.ini");
  WriteBytes(path,
             "; settings of the driver\r\n"
             "[OPCSRV]\n"
             "Device_Count=1\r\n"
             ";Device_Count=5\r\n"
             "a line without equals\r\n"
             "Device_0=Name=A\r\n"
             "\r\n"
             "[Other]\r\n"
             "Device_Count=9\r\n");
  TIniFile ini(path);
  // A commented-out line is not read as a key.
  EXPECT_EQ(ini.ReadInteger("OPCSRV", "Device_Count", 0), 1);  // comments are not keys
  ini.WriteInteger("OPCSRV", "device_count", 2);
  ini.WriteString("OPCSRV", "Device_1", "Name=B");
  ini.WriteString("Other", "New", "x");
  // Only the changed line and the new lines differ. The LF-only header comes back with CRLF, and
  // each new key goes after the last line of its section, before the blank line.
  EXPECT_EQ(ReadBytes(path),
            "; settings of the driver\r\n"
            "[OPCSRV]\r\n"
            "Device_Count=2\r\n"
            ";Device_Count=5\r\n"
            "a line without equals\r\n"
            "Device_0=Name=A\r\n"
            "Device_1=Name=B\r\n"
            "\r\n"
            "[Other]\r\n"
            "Device_Count=9\r\n"
            "New=x\r\n");
  EXPECT_EQ(ini.ReadString("Other", "Device_Count", ""), "9");
  EXPECT_FALSE(ini.ValueExists("OPCSRV", "a line without equals"));
}

TEST(IniFile, EraseSectionRemovesEveryOccurrenceOnly) {
  ScratchDir dir;
  const std::string path = dir.File("erase.ini");
  WriteBytes(path,
             "[OPCSRV]\r\nA=1\r\n; note\r\n\r\n[Keep]\r\nB=2\r\n[opcsrv]\r\nC=3\r\n");
  TIniFile ini(path);
  // A section repeated in the file is read as one, so C is found in the second occurrence.
  EXPECT_EQ(ini.ReadString("OPCSRV", "C", ""), "3");  // keys of a repeated section
  ini.EraseSection("OpcSrv");
  // Every occurrence goes, each with its comments and blank lines.
  EXPECT_EQ(ReadBytes(path), "[Keep]\r\nB=2\r\n");
  EXPECT_FALSE(ini.SectionExists("OPCSRV"));

  // The file has LF endings only, so a rewrite would show up as CRLF.
  const std::string untouched = "[Keep]\nB=2";  // no change: not even rewritten
  WriteBytes(path, untouched);
  ini.EraseSection("Missing");
  EXPECT_EQ(ReadBytes(path), untouched);
}

TEST(IniFile, ReplaceSectionWritesAllOrNothing) {
  ScratchDir dir;
  const std::string path = dir.File("replace.ini");
  const std::string before = "[OPCSRV]\r\nA=1\r\n[Keep]\r\nB=2\r\n[opcsrv]\r\nC=3\r\n";
  WriteBytes(path, before);
  TIniFile ini(path);
  // As EraseSection and one WriteString per entry would leave it.
  ini.ReplaceSection("OPCSRV", {{"X", "1"}, {" Y ", "a\x1B" "b"}});
  // ReplaceSection removes every occurrence and writes a single section at the end, after a blank
  // line, with its keys trimmed.
  EXPECT_EQ(ReadBytes(path), "[Keep]\r\nB=2\r\n\r\n[OPCSRV]\r\nX=1\r\nY=a\x1B" "b\r\n");

  // A part that would not read back refuses the whole write.
  const std::string written = ReadBytes(path);
  // A value spanning lines, a key holding '=', and an empty key are each refused with nothing
  // written, even though "X" in the same call is fine.
  const std::vector<std::vector<TIniFile::TEntry>> refused = {
      {{"X", "2"}, {"Y", "two\r\nlines"}}, {{"X", "2"}, {"K=1", "v"}}, {{"X", "2"}, {"", "v"}}};
  for (const auto& entries : refused) {
    EXPECT_THROW(ini.ReplaceSection("OPCSRV", entries), EIniFileException);
    EXPECT_EQ(ReadBytes(path), written);
  }
  EXPECT_THROW(ini.ReplaceSection("A]B", {{"X", "1"}}), EIniFileException);
  EXPECT_EQ(ReadBytes(path), written);

  ini.ReplaceSection("OPCSRV", {});
  // With no entries the section is only removed; the blank line that set it off stays.
  EXPECT_EQ(ReadBytes(path), "[Keep]\r\nB=2\r\n\r\n");
  TIniFile fresh(dir.File("fresh.ini"));
  fresh.ReplaceSection("S", {{"K", "v"}});
  // A new file gets no blank line before its first section.
  EXPECT_EQ(ReadBytes(fresh.FileName()), "[S]\r\nK=v\r\n");
}

TEST(IniFile, ByteOrderMarkIsSkippedWhenReadAndKeptWhenWritten) {
  ScratchDir dir;
  const std::string path = dir.File("bom.ini");
  WriteBytes(path, "\xEF\xBB\xBF[OPCSRV]\r\nA=1\r\n");
  // The mark is skipped for reading, and written back when the file is rewritten.
  EXPECT_EQ(TIniSnapshot(path).ReadString("OPCSRV", "A", ""), "1");
  TIniFile(path).ReplaceSection("OPCSRV", {{"A", "2"}});
  EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF[OPCSRV]\r\nA=2\r\n");
}

// A UTF-8 file is read into the system's text and written back in UTF-8
// with its mark, every line nobody changed byte for byte (also one holding
// characters the system's text lacks); a UTF-16 file is refused as such.
TEST(IniFile, EncodingsAreKeptAndNoLineIsGarbled) {
  ScratchDir dir;
  const std::string utf8 = dir.File("utf8.ini");
  const std::string other = "[Other]\r\nWide=?? ?\r\n\r\n";  // reads as the next section's Wide
  const std::string lines = other + "[OPCSRV]\r\nName=Котельная\r\nWide=中文 \xFF\r\nName2=x\r\n";
  WriteBytes(utf8, "\xEF\xBB\xBF" + lines);
  TIniFile ini(utf8);
  EXPECT_EQ(ini.ReadString("OPCSRV", "Name", ""), "Котельная"_cp);
  // The Wide line holds characters the system's text lacks, so they read as '?'.
  EXPECT_EQ(TIniSnapshot(utf8).ReadString("OPCSRV", "Wide", ""), "?? ?");
  ini.WriteString("OPCSRV", "Name2", "Смеситель"_cp);
  EXPECT_EQ(ReadBytes(utf8), "\xEF\xBB\xBF" + other + "[OPCSRV]\r\nName=Котельная\r\nWide=中文 \xFF\r\nName2=Смеситель\r\n");
  // The values passed equal what was read, so those lines keep their original UTF-8 bytes; only
  // Name2 is written.
  ini.ReplaceSection("OPCSRV", {{"Name", std::string("Котельная"_cp)}, {"Wide", "?? ?"}, {"Name2", "y"}});
  EXPECT_EQ(ReadBytes(utf8), "\xEF\xBB\xBF" + other + "[OPCSRV]\r\nName=Котельная\r\nWide=中文 \xFF\r\nName2=y\r\n");

  for (const std::string mark : {"\xFF\xFE", "\xFE\xFF"}) {
    const std::string utf16 = dir.File("utf16.ini"), bytes = mark + std::string("[\0S\0]\0\r\0\n\0", 10);
    WriteBytes(utf16, bytes);
    // Both byte orders are recognized as UTF-16, writes throw, and the file is left unchanged.
    EXPECT_EQ(IniFileState(utf16), TIniFileState::Utf16);
    EXPECT_EQ(TIniSnapshot(utf16).State(), TIniFileState::Utf16);
    EXPECT_THROW(TIniFile(utf16).WriteString("OPCSRV", "Device_Count", "0"), EIniFileException);
    EXPECT_THROW(TIniFile(utf16).ReplaceSection("OPCSRV", {{"A", "1"}}), EIniFileException);
    EXPECT_EQ(ReadBytes(utf16), bytes);
  }
}

// What a reader finds is told by its cause; a file the user made read-only
// is never written.
TEST(IniFile, RefusedAndReadOnlyFilesAreNamedAndKept) {
  ScratchDir dir;
  const std::string big = dir.File("big.ini"), folder = dir.File("folder.ini"), ro = dir.File("ro.ini");
  WriteBytes(big, "[S]\r\nK=1\r\n");
  // truncate makes the file exactly one byte over the limit.
  ASSERT_EQ(::truncate(big.c_str(), MaxIniFileSize + 1), 0);
  std::filesystem::create_directory(folder);
  WriteBytes(ro, "[S]\r\nK=1\r\n");
  ::chmod(ro.c_str(), 0444);
  // A folder reads as Unreadable. A read-only file is Ok for reading, but the writes below throw
  // and keep both its content and its mode.
  const std::pair<std::string, TIniFileState> cases[] = {{big, TIniFileState::TooLarge},
                                                         {folder, TIniFileState::Unreadable},
                                                         {dir.File("none.ini"), TIniFileState::Missing},
                                                         {ro, TIniFileState::Ok}};
  for (const auto& [path, state] : cases) {
    EXPECT_EQ(IniFileState(path), state) << path;
    EXPECT_EQ(TIniSnapshot(path).State(), state) << path;
  }
  EXPECT_THROW(TIniFile(ro).WriteString("S", "K", "2"), EIniFileException);
  EXPECT_THROW(TIniFile(ro).ReplaceSection("S", {{"K", "2"}}), EIniFileException);
  EXPECT_EQ(ReadBytes(ro), "[S]\r\nK=1\r\n");
  struct stat st{};
  ASSERT_EQ(::stat(ro.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(std::filesystem::file_size(big), MaxIniFileSize + 1);
}

// The reader refuses a file above MaxIniFileSize, so no write leaves one.
TEST(IniFile, NothingIsWrittenThatTheReaderWouldRefuse) {
  ScratchDir dir;
  TIniFile ini(dir.File("big.ini"));
  ini.WriteString("S", "K", "1");
  // fits is sized so that "[S]\r\nK=" plus fits plus CRLF is exactly MaxIniFileSize; one more byte
  // gives MaxIniFileSize + 1.
  const std::string fits(MaxIniFileSize - std::string("[S]\r\nK=\r\n").size(), 'x');
  EXPECT_EQ(ini.ReplacedSize("S", {{"K", fits + "x"}}), MaxIniFileSize + 1);
  // The refused write throws and leaves the old file.
  EXPECT_THROW(ini.WriteString("S", "K", fits + "x"), EIniFileException);
  EXPECT_EQ(ReadBytes(ini.FileName()), "[S]\r\nK=1\r\n");
  ini.ReplaceSection("S", {{"K", fits}});
  EXPECT_EQ(ini.ReadString("S", "K", "").size(), fits.size());
}

// Read once, it answers as the file reader did, also after the file changed.
TEST(IniSnapshot, AnswersAsTheFileReadAtOneMoment) {
  ScratchDir dir;
  const std::string path = dir.File("snap.ini");
  // The file holds a key before any header, repeated sections differing in case, an empty section
  // name and a comment line; the snapshot must answer each lookup as the file reader does.
  WriteBytes(path, "K=none\r\n[Main]\r\n A = 1 \r\n;B=2\r\nb=x=y\r\n[\xC0]\r\nA=2\r\n[main]\r\nA=3\r\nC=4\r\n[]\r\nK=\r\n");
  const TIniSnapshot snapshot(path);
  const TIniFile ini(path);
  for (const auto& [section, key] : std::vector<std::pair<std::string, std::string>>{
           {"Main", "A"}, {" MAIN ", " b "}, {"main", "C"}, {"\xE0", "a"}, {"", "K"}, {"None", "A"}}) {
    EXPECT_EQ(snapshot.ReadString(section, key, "-"), ini.ReadString(section, key, "-")) << section << key;
    EXPECT_EQ(snapshot.ValueExists(section, key), ini.ValueExists(section, key)) << section << key;
    EXPECT_EQ(snapshot.SectionExists(section), ini.SectionExists(section)) << section;
  }
  WriteBytes(path, "[Main]\r\nA=changed\r\n");
  // After the file changes, the snapshot still answers from its own reading.
  EXPECT_EQ(snapshot.ReadInteger("Main", "A", 0), 1);
}

TEST(IniFile, SectionWithoutKeysDoesNotExist) {
  ScratchDir dir;
  const std::string path = dir.File("empty.ini");
  WriteBytes(path, "[Empty]\r\n; only a note\r\n\r\n[Full]\r\nK=\r\n");
  TIniFile ini(path);
  // A section with only comments and blank lines counts as missing.
  EXPECT_FALSE(ini.SectionExists("Empty"));
  EXPECT_TRUE(ini.SectionExists("Full"));
  ini.WriteString("Empty", "K", "v");  // goes into the existing header
  // The key still goes under the existing header, after the note and before the blank line.
  EXPECT_EQ(ReadBytes(path), "[Empty]\r\n; only a note\r\nK=v\r\n\r\n[Full]\r\nK=\r\n");
}

TEST(IniFile, WritesThatWouldNotReadBackAreRefused) {
  ScratchDir dir;
  const std::string path = dir.File("bad.ini");
  WriteBytes(path, "[S]\r\nK=1\r\n");
  TIniFile ini(path);
  // Each of these names or values could not be read back as written: line breaks, '=' or a leading
  // ';' in a key, ']' in a section, or an empty name. All are refused, and the file stays
  // unchanged.
  EXPECT_THROW(ini.WriteString("S", "K", "two\r\nlines"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S", "K=", "v"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S", "", "v"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S", ";K", "v"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S]", "K", "v"), EIniFileException);
  EXPECT_THROW(ini.WriteString("", "K", "v"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S", "K\nX", "v"), EIniFileException);
  EXPECT_EQ(ReadBytes(path), "[S]\r\nK=1\r\n");
}

TEST(IniFile, WriteFailureThrowsAndLosesNothing) {
  ScratchDir dir;
  TIniFile nowhere(dir.File("no/such/folder/x.ini"));
  EXPECT_THROW(nowhere.WriteString("S", "K", "v"), EIniFileException);
  TIniFile folder(dir.Path());  // a folder cannot be read as a file
  // Writing to a folder's path throws, and the folder is left as it was.
  EXPECT_THROW(folder.WriteString("S", "K", "v"), EIniFileException);
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path()));
}

TEST(IniFile, AWriteIsOnDiskBeforeItsRenameAndTheRenameAfter) {
  ScratchDir dir;
  // The folder is made canonical because the /proc links that fsync reads give resolved paths.
  const std::string folder = std::filesystem::canonical(dir.Path()).string();
  const std::string path = folder + "/power.ini";
  std::vector<std::string> calls;
  {
    const DiskCallRecording recording(calls);
    TIniFile(path).WriteString("S", "K", "v");
  }
  // The temporary file is flushed, then renamed over the target, then the folder is flushed so the
  // rename itself is on disk; exactly these three calls.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].rfind("fsync " + path + ".", 0), 0u) << calls[0];  // the temporary file
  EXPECT_EQ(calls[1], "rename " + path);
  EXPECT_EQ(calls[2], "fsync " + folder);
}

TEST(IniFile, TwoObjectsSeeEachOthersWritesAtOnce) {
  ScratchDir dir;
  TIniFile driver(dir.File("shared.ini"));
  TIniFile server(dir.File("shared.ini"));
  EXPECT_EQ(server.ReadInteger("OPCSRV", "Device_Count", -1), -1);
  driver.WriteInteger("OPCSRV", "Device_Count", 3);
  // The second object sees the first one's write without being reopened.
  EXPECT_EQ(server.ReadInteger("OPCSRV", "Device_Count", -1), 3);
  server.EraseSection("OPCSRV");
  EXPECT_FALSE(driver.SectionExists("OPCSRV"));
}

TEST(IniFile, RewriteKeepsPermissionsAndLinks) {
  ScratchDir dir;
  const std::string real = dir.File("real.ini"), link = dir.File("link.ini");
  WriteBytes(real, "[S]\r\n");
  ::chmod(real.c_str(), 0600);
  std::filesystem::create_symlink(real, link);
  TIniFile ini(link);
  ini.WriteString("S", "K", "v");
  // Writing through a symlink rewrites its target and keeps both the link and the 0600 mode.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), "[S]\r\nK=v\r\n");
  struct stat st{};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator()),
            2);  // no temporary file left behind
}

TEST(IniFile, ConcurrentWritersLoseNoUpdate) {
  ScratchDir dir;
  const std::string path = dir.File("busy.ini");
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w)
    writers.emplace_back([&path, w] {
      TIniFile ini(path);
      // Two writers share each section and each writes 25 keys of its own; all 100 must be there
      // at the end, so no write dropped another's update.
      for (int k = 0; k < 25; ++k)
        ini.WriteInteger("S" + std::to_string(w % 2), "K" + std::to_string(w * 100 + k), k);
    });
  for (auto& t : writers) t.join();
  TIniFile ini(path);
  for (int w = 0; w < 4; ++w)
    for (int k = 0; k < 25; ++k)
      EXPECT_EQ(ini.ReadInteger("S" + std::to_string(w % 2), "K" + std::to_string(w * 100 + k), -1), k);
}

}  // namespace
