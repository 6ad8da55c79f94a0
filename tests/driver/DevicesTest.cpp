/*
 * Checks TDevice's settings line and TDeviceList's load and save of an INI section. The settings
 * line holds the device's fields as key=value pairs joined by the Esc character. The INI section
 * holds the general settings, Device_Count and one Device_<n> line per device. On a read, values
 * are trimmed, numbers fall back to defaults, Precision is clamped to 8, a pair without "=" ends
 * the parse and a bad Enabled fails it. After a load, the list names the line that stopped it
 * (LoadFaultKey), a device line it skipped (LeftOutKey) and why a file was refused
 * (LoadFileState); a failed save leaves the file as it was.
 */
#include "driver/Devices.h"

#include "DriverTestSupport.h"

namespace {

using driver::TDevice;
using driver::TDeviceList;
using driver::TGeneralSettings;
namespace fs = std::filesystem;

// The separator between the pairs of a settings line.
const std::string kEsc = "\x1B";

// Every field is set, with a non-ASCII name, so that a round trip can show each one survives.
TDevice FullDevice() {
  TDevice d;
  d.Name = "Насос";
  d.DeviceAddress = 7;
  d.OPCServerName = "Sim.Server.1";
  d.OPCInterface = 1;
  d.Prefix = "OPC";
  d.Description = "a=b";
  d.Precision = 3;
  d.Enabled = true;
  d.TagListName = "Pumps";
  d.LinkCtrlTagName = "LINK_1";
  d.ComandCtrlTagName = "CMD_1";
  return d;
}

TEST(DeviceSettingsLine, KeysInOrderWithEsc) {
  // Keys come in this fixed order, Enabled is written as 1, and the Description's own "=" stays
  // inside its value.
  EXPECT_EQ(FullDevice().GetSettingsLine(),
            "Name=Насос" + kEsc + "DeviceAddress=7" + kEsc + "OPCServerName=Sim.Server.1" + kEsc + "OPCInterface=1" +
                kEsc + "Prefix=OPC" + kEsc + "Enabled=1" + kEsc + "Precision=3" + kEsc + "TagListName=Pumps" + kEsc +
                "Description=a=b" + kEsc + "LinkCtrlTagName=LINK_1" + kEsc + "ComandCtrlTagName=CMD_1");
}

TEST(DeviceSettingsLine, RoundTripKeepsAllFieldsButTrailingBlanks) {
  TDevice source = FullDevice();
  // Trailing blanks are trimmed on read, so "Pump  " comes back as "Pump".
  source.Name = "Pump  ";
  TDevice copy;
  ASSERT_TRUE(copy.SetSettingsLine(source.GetSettingsLine()));
  EXPECT_EQ(copy.Name, "Pump");
  EXPECT_EQ(copy.DeviceAddress, 7);
  EXPECT_EQ(copy.OPCServerName, "Sim.Server.1");
  EXPECT_EQ(copy.OPCInterface, 1);
  EXPECT_EQ(copy.Prefix, "OPC");
  EXPECT_EQ(copy.Description, "a=b") << "everything after the first = is the value";
  EXPECT_EQ(copy.Precision, 3);
  EXPECT_TRUE(copy.Enabled);
  EXPECT_EQ(copy.TagListName, "Pumps");
  EXPECT_EQ(copy.LinkCtrlTagName, "LINK_1");
  EXPECT_EQ(copy.ComandCtrlTagName, "CMD_1");

  TDevice assigned;
  assigned.Assign(&copy);
  EXPECT_EQ(assigned.GetSettingsLine(), copy.GetSettingsLine());
  // Assign from nullptr leaves the device as it was.
  assigned.Assign(nullptr);
  EXPECT_EQ(assigned.GetSettingsLine(), copy.GetSettingsLine());
}

TEST(DeviceSettingsLine, NumbersPrecisionAndEnabled) {
  TDevice d;
  // 12 is clamped to 8, the address x reads as 0, and 258 (0x102) keeps its low byte, 2.
  ASSERT_TRUE(d.SetSettingsLine("Precision=12" + kEsc + "DeviceAddress=x" + kEsc + "OPCInterface=258"));
  EXPECT_EQ(d.Precision, 8);
  EXPECT_EQ(d.DeviceAddress, 0);
  EXPECT_EQ(d.OPCInterface, 2) << "the low byte";
  ASSERT_TRUE(d.SetSettingsLine("Precision=abc"));
  // A Precision that does not parse reads as the default, 1.
  EXPECT_EQ(d.Precision, 1);
  ASSERT_TRUE(d.SetSettingsLine("Precision=-1"));
  EXPECT_EQ(d.Precision, 8) << "a negative value wraps and is clamped";
  // Enabled=yes makes SetSettingsLine answer false for the whole line.
  EXPECT_FALSE(d.SetSettingsLine("Name=A" + kEsc + "Enabled=yes"));
  // A pair without "=" ends the parse; what was read stays.
  TDevice e;
  ASSERT_TRUE(e.SetSettingsLine("Name=B" + kEsc + "junk" + kEsc + "DeviceAddress=4"));
  EXPECT_EQ(e.Name, "B");
  // 0 is a fresh device's address: the pair after "junk" was never read.
  EXPECT_EQ(e.DeviceAddress, 0);
  // Keys are case-sensitive; unknown keys are ignored.
  ASSERT_TRUE(e.SetSettingsLine("name=C" + kEsc + "Other=1" + kEsc + " LinkCtrlTagName = L1 "));
  EXPECT_EQ(e.Name, "B");
  EXPECT_EQ(e.LinkCtrlTagName, "L1");
}

TEST(DeviceSettingsLine, DefaultPrefixIsOPCWhateverListWasBuilt) {
  // The list is "OPC" before any SetPrefixList.
  EXPECT_EQ(driver::CurrentPrefixList(), "OPC");
  EXPECT_EQ(TDevice().Prefix, "OPC");
  driver::SetPrefixList(":ABC::OPC:");
  // The default Prefix stays OPC whatever the current list holds.
  EXPECT_EQ(TDevice().Prefix, "OPC");
  TDevice read;
  ASSERT_TRUE(read.SetSettingsLine("Name=N" + kEsc + "DeviceAddress=2"));
  EXPECT_EQ(read.Prefix, "OPC") << "a line without Prefix";
  EXPECT_EQ(TDevice().Precision, 1);
  // Puts back the list the other tests expect.
  driver::SetPrefixList("OPC");
}

class DeviceListIni : public ::testing::Test {
 protected:
  // Writes the section into the temp directory, replacing what any earlier call wrote, and answers
  // the path.
  std::string Ini(const std::string& body) {
    const std::string path = dir_ / "Ferrowick_V30.ini";
    drvtest::WriteFile(path, "[OPCSRV]\r\n" + body);
    return path;
  }
  drvtest::TempDir dir_;
  TGeneralSettings settings_;
  TDeviceList list_;
};

TEST_F(DeviceListIni, NoFileKeepsValuesBeforeAnyRead) {
  // A failed read keeps the values the settings were built with: 6000, not the 3000 that a file
  // without the key gives.
  EXPECT_FALSE(list_.LoadFromIni(dir_ / "missing.ini", "OPCSRV", settings_));
  EXPECT_EQ(settings_.CommandInterval.load(), 6000);
  EXPECT_EQ(settings_.CheckServerInterval.load(), 60);
  EXPECT_TRUE(settings_.AutoRunServer.load());
  // An empty path or an empty section name is refused, as a missing file is.
  EXPECT_FALSE(list_.LoadFromIni("", "OPCSRV", settings_));
  EXPECT_FALSE(list_.LoadFromIni(Ini("Device_Count=0\r\n"), "", settings_));
}

TEST_F(DeviceListIni, MissingKeysReadTheirDefaults) {
  settings_.AutoRunServer = false;
  // A file without these keys resets AutoRunServer to its default, true, although the test set it
  // false.
  EXPECT_TRUE(list_.LoadFromIni(Ini("Device_Count=0\r\n"), "OPCSRV", settings_));
  EXPECT_EQ(settings_.CommandInterval.load(), 3000);
  EXPECT_EQ(settings_.CheckServerInterval.load(), 60);
  EXPECT_TRUE(settings_.AutoRunServer.load());
  EXPECT_FALSE(settings_.LockErrorClass.load());
  EXPECT_FALSE(settings_.LockLOGFile.load());
  // Without Device_Count: False, but the general settings were read.
  EXPECT_FALSE(list_.LoadFromIni(Ini("Command Interval=abc\r\nError Manager=1\r\nLOG Manager=5\r\n"), "OPCSRV",
                                 settings_));
  EXPECT_EQ(settings_.CommandInterval.load(), 3000) << "not a number reads as the default";
  EXPECT_TRUE(settings_.LockErrorClass.load());
  EXPECT_TRUE(settings_.LockLOGFile.load());
}

TEST_F(DeviceListIni, IntervalsBelowOneReadAsOne) {
  // 0 and -5 are raised to 1, and large values are kept, as 70000 and 3600 show.
  ASSERT_TRUE(list_.LoadFromIni(Ini("Command Interval=0\r\nCheck Server Interval=-5\r\nDevice_Count=0\r\n"),
                                "OPCSRV", settings_));
  EXPECT_EQ(settings_.CommandInterval.load(), 1);
  EXPECT_EQ(settings_.CheckServerInterval.load(), 1);
  ASSERT_TRUE(list_.LoadFromIni(Ini("Command Interval=70000\r\nCheck Server Interval=3600\r\nDevice_Count=0\r\n"),
                                "OPCSRV", settings_));
  EXPECT_EQ(settings_.CommandInterval.load(), 70000);
  EXPECT_EQ(settings_.CheckServerInterval.load(), 3600);
}

// A bad or missing line empties the list, and the load names it.
TEST_F(DeviceListIni, BadOrMissingLineEmptiesTheList) {
  // One well-formed device line, reused by the cases below.
  const std::string good = "Device_0=Name=A" + kEsc + "Prefix=OPC\r\n";
  const struct {
    std::string body;
    int32_t count;
    std::string fault;
  } cases[] = {
      {"Device_Count=1\r\n" + good, 1, ""},
      {"Device_Count=2\r\n" + good, 0, "Device_1"},
      {"Device_Count=2\r\n" + good + "Device_1=Name=B" + kEsc + "Enabled=x\r\n", 0, "Device_1"},
      {good, 0, "Device_Count"},
  };
  // Each case gives the load's result (true only when no key is named), the devices kept and the
  // key named. The named key is a Device_1 that is absent, a Device_1 whose Enabled fails, or an
  // absent Device_Count.
  for (const auto& c : cases) {
    EXPECT_EQ(list_.LoadFromIni(Ini(c.body), "OPCSRV", settings_), c.fault.empty()) << c.body;
    EXPECT_EQ(list_.Count(), c.count) << c.body;
    EXPECT_EQ(list_.LoadFaultKey(), c.fault) << c.body;
  }
  // A missing file has no section, so no key is named.
  EXPECT_FALSE(list_.LoadFromIni(dir_ / "missing.ini", "OPCSRV", settings_));
  EXPECT_EQ(list_.LoadFaultKey(), "") << "no section, no line to name";
}

// A count that is no whole number is a line that did not load; a device
// line that a save would not write back is named after a load.
TEST_F(DeviceListIni, ACountThatIsNoNumberOrLeavesALineOutIsNamed) {
  const std::string two = "Device_0=Name=A\r\nDevice_1=Name=B\r\n";
  const struct {
    std::string body;
    int32_t count;
    std::string fault, leftOut;
  } cases[] = {
      {"Device_Count=2 ; boiler and mixer\r\n" + two, 0, "Device_Count", ""},
      {"Device_Count=two\r\n" + two, 0, "Device_Count", ""},
      {"Device_Count=2.0\r\n" + two, 0, "Device_Count", ""},
      {"Device_Count=-1\r\n", 0, "Device_Count", ""},
      {"Device_Count=\r\n", 0, "Device_Count", ""},
      {"Device_Count=1\r\n" + two, 1, "", "Device_1"},
      {"Device_Count=1\r\nDevice_0=Name=A\r\nDevice_01=Name=B\r\n", 1, "", "Device_01"},
      {"Device_Count=2\r\ndevice_0=Name=A\r\nDEVICE_1=Name=B\r\n", 2, "", ""},
  };
  // A count must be a whole number standing alone: a trailing "; ..." comment, words, decimals,
  // negatives and an empty value all fail. A count of 1 over two lines loads one device and names
  // Device_1 as left out. Device_01 is not a name a save writes, so it is left out too, while key
  // names match without regard to case.
  for (const auto& c : cases) {
    EXPECT_EQ(list_.LoadFromIni(Ini(c.body), "OPCSRV", settings_), c.fault.empty()) << c.body;
    EXPECT_EQ(list_.Count(), c.count) << c.body;
    EXPECT_EQ(list_.LoadFaultKey(), c.fault) << c.body;
    EXPECT_EQ(list_.LeftOutKey(), c.leftOut) << c.body;
  }
}

// A file the reader refuses is no missing file: the load tells why.
TEST_F(DeviceListIni, ARefusedFileIsToldByItsCause) {
  using platform::os::TIniFileState;
  // The file is one byte over MaxIniFileSize; its size is checked again at the end to show that
  // the failed load left it as it was.
  const std::string big = Ini("Device_Count=0\r\n");
  fs::resize_file(big, platform::os::MaxIniFileSize + 1);
  const std::string folder = dir_ / "folder.ini";
  // A directory with the file's name cannot be read as a file.
  fs::create_directory(folder);
  const std::string utf16 = dir_ / "utf16.ini";
  // Written as UTF-16, which the reader refuses instead of parsing.
  drvtest::WriteFile(utf16, std::string("\xFF\xFE[\0O\0]\0", 8));
  const struct {
    std::string path;
    TIniFileState state;
    std::string told;
  } cases[] = {{big, TIniFileState::TooLarge, "размер файла превышает 16 МБ"},
               {folder, TIniFileState::Unreadable, "файл недоступен для чтения"},
               {utf16, TIniFileState::Utf16, "UTF-16"},
               {dir_ / "missing.ini", TIniFileState::Missing, ""}};
  for (const auto& c : cases) {
    EXPECT_FALSE(list_.LoadFromIni(c.path, "OPCSRV", settings_));
    EXPECT_EQ(list_.LoadFileState(), c.state) << c.path;
    // SettingsFileFault answers in code page 1251, so the expected text is converted before the
    // search. For Missing it answers empty, and a search for the empty text always succeeds.
    const std::string told = driver::SettingsFileFault(list_.LoadFileState());
    EXPECT_EQ(told.empty(), c.told.empty()) << told;
    EXPECT_NE(told.find(platform::os::Utf8ToCp1251(c.told)), std::string::npos) << c.path;
  }
  EXPECT_EQ(fs::file_size(big), platform::os::MaxIniFileSize + 1);
}

TEST_F(DeviceListIni, SaveThenLoadGivesTheSameDevices) {
  auto* a = new TDevice(FullDevice());
  auto* b = new TDevice(FullDevice());
  b->Name = "Second";
  b->Prefix = "abc";
  list_.Add(a);
  list_.Add(b);
  settings_.CommandInterval = 1500;
  settings_.LockLOGFile = true;
  // A stale key inside the section and another section after it.
  const std::string path = Ini("Stale=1\r\n[Other]\r\nKeep=1\r\n");
  ASSERT_TRUE(list_.SaveToIni(path, "OPCSRV", settings_));
  const std::string text = drvtest::ReadFile(path);
  // The section is rewritten whole, and other sections are kept.
  EXPECT_EQ(text.find("Stale"), std::string::npos) << "the section is erased first";
  EXPECT_NE(text.find("Keep=1"), std::string::npos);
  EXPECT_NE(text.find("Device_1=" + b->GetSettingsLine()), std::string::npos);

  TGeneralSettings read;
  TDeviceList loaded;
  ASSERT_TRUE(loaded.LoadFromIni(path, "OPCSRV", read));
  ASSERT_EQ(loaded.Count(), 2);
  // Device 1 keeps its prefix "abc" as written, and indexes past the end or below 0 answer
  // nullptr.
  EXPECT_EQ(loaded.GetDevice(1)->GetSettingsLine(), b->GetSettingsLine());
  EXPECT_EQ(loaded.GetDevice(2), nullptr);
  EXPECT_EQ(loaded.GetDevice(-1), nullptr);
  EXPECT_EQ(read.CommandInterval.load(), 1500);
  EXPECT_TRUE(read.LockLOGFile.load());
  // An empty path or a directory that does not exist makes the save fail.
  EXPECT_FALSE(list_.SaveToIni("", "OPCSRV", settings_));
  EXPECT_FALSE(list_.SaveToIni(dir_ / "no/such/dir.ini", "OPCSRV", settings_));
}

TEST_F(DeviceListIni, FailedSaveLeavesTheFileAsItWas) {
  list_.Add(new TDevice(FullDevice()));
  auto* broken = new TDevice(FullDevice());
  broken->Description = "two\r\nlines";  // no settings line can hold it
  list_.Add(broken);
  const std::string path = Ini("Device_Count=1\r\nDevice_0=Name=Old\r\n[Other]\r\nKeep=1\r\n");
  const std::string before = drvtest::ReadFile(path);
  // A device that cannot be written fails the whole save before the file is touched, so its bytes
  // stay as they were.
  EXPECT_FALSE(list_.SaveToIni(path, "OPCSRV", settings_));
  EXPECT_EQ(drvtest::ReadFile(path), before);

  broken->Description = "one line";
  // Once the line can be written, the same list saves and both devices load back.
  EXPECT_TRUE(list_.SaveToIni(path, "OPCSRV", settings_));
  TDeviceList loaded;
  ASSERT_TRUE(loaded.LoadFromIni(path, "OPCSRV", settings_));
  EXPECT_EQ(loaded.Count(), 2);
}

TEST_F(DeviceListIni, FindAndAssign) {
  auto* a = new TDevice(FullDevice());
  a->DeviceAddress = 3;
  auto* b = new TDevice(FullDevice());
  b->DeviceAddress = 3;
  b->Prefix = "ABC";
  list_.Add(a);
  list_.Add(b);
  // FindDevice matches the prefix without regard to case and needs both prefix and address: a and
  // b share address 3 and differ only in prefix.
  EXPECT_EQ(list_.FindDevice("opc", 3), a);
  EXPECT_EQ(list_.FindDevice("abc", 3), b);
  EXPECT_EQ(list_.FindDevice("opc", 4), nullptr);
  TDeviceList copy;
  // Assign copies every device; the later Assign(nullptr) keeps those copies.
  copy.Assign(&list_);
  copy.Assign(nullptr);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_NE(copy.GetDevice(0), a) << "copies, not the same objects";
  EXPECT_EQ(copy.GetDevice(1)->Prefix, "ABC");
}

}  // namespace
