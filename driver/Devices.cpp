/*
 * Keeps the driver's device settings and their persistence. Each TDevice serialises to a settings
 * line of key=value pairs. TDeviceList writes the general settings, Device_Count and one
 * Device_<i> line per device as a whole section, and reads them back from a single snapshot of the
 * file. LoadFromIni records where a load stopped, which device line a later save would drop, and
 * the file's state, which SettingsFileFault turns into a message. The prefix list is one
 * process-wide string under its own mutex, and GeneralSettings returns a single function-local
 * static.
 */
#include "driver/Devices.h"

#include "driver/SettingsLine.h"
#include "platform/os/Convert.h"
#include "platform/os/IniFile.h"
#include "platform/os/Text.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace driver {

namespace {

std::mutex g_prefixLock;
std::string g_prefixList(DefaultPrefix);

// An interval below 1 would let the driver thread start a server every
// cycle or time every batch out at once.
int32_t AtLeastOne(int32_t value) { return std::max(value, 1); }

// True for a device line key of a section of count devices that a save
// writes back: "Device_<i>" (any case), i in 0..count-1 written plainly.
bool SavedDeviceKey(std::string_view key, int32_t count) {
  // The caller has already matched DevicePrefix, so suffix is the rest of the key. For
  // "Device_01", the suffix "01" parses to 1, but IntToStr gives "1", so the key is not one a save
  // writes back.
  const std::string_view suffix = key.substr(GeneralKey::DevicePrefix.size());
  int32_t index = -1;
  // The round trip rejects any spelling that IntToStr would not write. The range test rejects
  // indexes a save of count devices lacks: "Device_5" with count 2 fails.
  return platform::os::TryStrToInt(suffix, index) && platform::os::IntToStr(index) == suffix && index >= 0 &&
         index < count;
}

// The first device line of the section that a save of count devices
// would not write back; "" when none.
std::string LeftOutDeviceLine(const platform::os::TIniSnapshot& ini, std::string_view section, int32_t count) {
  // Returns the first offending key in the order Keys yields them.
  for (const std::string& key : ini.Keys(section)) {
    const std::string_view prefix = std::string_view(key).substr(0, GeneralKey::DevicePrefix.size());
    // A key shorter than the prefix yields a shorter substring, which fails this case-insensitive
    // comparison.
    const bool deviceLine = platform::os::SameText(prefix, GeneralKey::DevicePrefix);
    // Device_Count also starts with the device prefix, so it is excluded here by name.
    if (deviceLine && !platform::os::SameText(key, GeneralKey::DeviceCount) && !SavedDeviceKey(key, count)) return key;
  }
  return std::string();
}

}  // namespace

// Returns a copy made under the lock, so the caller's string cannot change under it.
std::string CurrentPrefixList() {
  std::lock_guard guard(g_prefixLock);
  return g_prefixList;
}

void SetPrefixList(std::string_view list) {
  std::lock_guard guard(g_prefixLock);
  g_prefixList = list;
}

TGeneralSettings& GeneralSettings() {
  static TGeneralSettings settings;
  return settings;
}

TDevice::TDevice() : Prefix(DefaultPrefix) {}

void TDevice::Assign(const TDevice* other) {
  if (other == nullptr) return;
  Name = other->Name;
  DeviceAddress = other->DeviceAddress;
  OPCServerName = other->OPCServerName;
  OPCInterface = other->OPCInterface;
  Prefix = other->Prefix;
  Description = other->Description;
  Precision = other->Precision;
  Enabled = other->Enabled;
  TagListName = other->TagListName;
  LinkCtrlTagName = other->LinkCtrlTagName;
  ComandCtrlTagName = other->ComandCtrlTagName;
}

std::string TDevice::GetSettingsLine() const {
  using platform::os::IntToStr;
  std::string line;
  line = AddSettingsPair(line, SettingsKey::Name, Name);
  line = AddSettingsPair(line, SettingsKey::DeviceAddress, IntToStr(DeviceAddress));
  line = AddSettingsPair(line, SettingsKey::OPCServerName, OPCServerName);
  line = AddSettingsPair(line, SettingsKey::OPCInterface, IntToStr(OPCInterface));
  line = AddSettingsPair(line, SettingsKey::Prefix, Prefix);
  line = AddSettingsPair(line, SettingsKey::Enabled, Enabled ? "1" : "0");
  line = AddSettingsPair(line, SettingsKey::Precision, IntToStr(Precision));
  line = AddSettingsPair(line, SettingsKey::TagListName, TagListName);
  line = AddSettingsPair(line, SettingsKey::Description, Description);
  line = AddSettingsPair(line, SettingsKey::LinkCtrlTagName, LinkCtrlTagName);
  line = AddSettingsPair(line, SettingsKey::ComandCtrlTagName, ComandCtrlTagName);
  return line;
}

bool TDevice::SetSettingsLine(std::string_view text) {
  using platform::os::StrToIntDef;
  std::string line(text), key, value;
  // NextSettingsPair consumes line pair by pair. Keys are compared exactly, so a key in another
  // letter case is ignored.
  while (NextSettingsPair(SettingsSeparator, line, key, value)) {
    if (key == SettingsKey::Name) {
      Name = value;
    } else if (key == SettingsKey::OPCServerName) {
      OPCServerName = value;
    } else if (key == SettingsKey::Prefix) {
      Prefix = value;
    } else if (key == SettingsKey::TagListName) {
      TagListName = value;
    } else if (key == SettingsKey::Description) {
      Description = value;
    } else if (key == SettingsKey::LinkCtrlTagName) {
      // Only the control tag names are trimmed; the other texts are kept as written.
      LinkCtrlTagName = platform::os::Trim(value);
    } else if (key == SettingsKey::ComandCtrlTagName) {
      ComandCtrlTagName = platform::os::Trim(value);
    } else if (key == SettingsKey::DeviceAddress) {
      DeviceAddress = StrToIntDef(value, 0);
    } else if (key == SettingsKey::OPCInterface) {
      // A value that is not a number reads as 0. The cast keeps the low byte, so 257 becomes 1.
      OPCInterface = static_cast<uint8_t>(StrToIntDef(value, 0));
    } else if (key == SettingsKey::Precision) {
      // The cast wraps, so -1 becomes 65535; the clamp below then brings it to 8.
      Precision = static_cast<uint16_t>(StrToIntDef(value, 1));
    } else if (key == SettingsKey::Enabled) {
      int32_t flag = 0;
      // An Enabled value that is not an integer refuses the whole line. Fields read before it stay
      // set on this device.
      if (!platform::os::TryStrToInt(value, flag)) return false;
      Enabled = flag != 0;
    }
    // Clamped after every pair, so a line that sets Precision ends with a value in
    // 0..MaxPrecision.
    Precision = std::min(Precision, MaxPrecision);
  }
  return true;
}

// Appends to the current devices without clearing them first.
void TDeviceList::Assign(const TDeviceList* other) {
  if (other == nullptr) return;
  for (int32_t i = 0; i < other->Count(); ++i) {
    auto copy = std::make_unique<TDevice>();
    copy->Assign(other->At(i));
    Add(copy.release());
  }
}

std::vector<platform::os::TIniFile::TEntry> TDeviceList::IniEntries(const TGeneralSettings& settings) const {
  using platform::os::IntToStr;
  const auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
  // The general keys come first in a fixed order, then Device_Count, then Device_0 to
  // Device_<Count-1>.
  std::vector<platform::os::TIniFile::TEntry> entries = {
      {std::string(GeneralKey::ErrorManager), flag(settings.LockErrorClass.load())},
      {std::string(GeneralKey::LogManager), flag(settings.LockLOGFile.load())},
      {std::string(GeneralKey::CommandInterval), IntToStr(settings.CommandInterval.load())},
      {std::string(GeneralKey::AutoRunServer), flag(settings.AutoRunServer.load())},
      {std::string(GeneralKey::CheckServerInterval), IntToStr(settings.CheckServerInterval.load())},
      {std::string(GeneralKey::DeviceCount), IntToStr(Count())},
  };
  for (int32_t i = 0; i < Count(); ++i) {
    entries.push_back({std::string(GeneralKey::DevicePrefix) + IntToStr(i), At(i)->GetSettingsLine()});
  }
  return entries;
}

bool TDeviceList::SaveToIni(const std::string& fileName, std::string_view section,
                            const TGeneralSettings& settings) const {
  if (fileName.empty() || section.empty()) return false;
  try {
    // The whole section in one write: a failure leaves the file as it was.
    platform::os::TIniFile(fileName).ReplaceSection(section, IniEntries(settings));
    return true;
  } catch (const std::exception&) {
    return false;  // the caller logs the failed write
  }
}

bool TDeviceList::LoadFromIni(const std::string& fileName, std::string_view section, TGeneralSettings& settings) {
  // The reset comes before any check, so every failed load leaves an empty list and no stale keys.
  FreeAll();
  loadFaultKey_.clear();
  leftOutKey_.clear();
  loadFileState_ = platform::os::TIniFileState::Missing;
  if (fileName.empty() || section.empty()) return false;
  // Frees devices already added, so a refusal never leaves a partial list.
  const auto refuse = [this](std::string_view key) {
    FreeAll();
    loadFaultKey_ = key;
    return false;
  };
  try {
    // One read and parse for the whole load: each lookup is then cheap, so
    // the load grows with the devices, not with their square.
    const platform::os::TIniSnapshot ini(fileName);
    // The file's state is kept even when the section is missing, so SettingsFileFault can explain
    // a refused file.
    loadFileState_ = ini.State();
    if (!ini.SectionExists(section)) return false;
    // The general settings are stored before Device_Count is checked, so a load refused later
    // still applies them. A missing CommandInterval reads as 3000, and a stored 0 or -5 reads as
    // 1.
    settings.LockErrorClass = ini.ReadBool(section, GeneralKey::ErrorManager, false);
    settings.LockLOGFile = ini.ReadBool(section, GeneralKey::LogManager, false);
    settings.CommandInterval = AtLeastOne(ini.ReadInteger(section, GeneralKey::CommandInterval, 3000));
    settings.AutoRunServer = ini.ReadBool(section, GeneralKey::AutoRunServer, true);
    settings.CheckServerInterval = AtLeastOne(ini.ReadInteger(section, GeneralKey::CheckServerInterval, 60));
    if (!ini.ValueExists(section, GeneralKey::DeviceCount)) return refuse(GeneralKey::DeviceCount);
    int32_t count = 0;
    // "abc" and "-1" are both refused with the key Device_Count.
    if (!platform::os::TryStrToInt(ini.ReadString(section, GeneralKey::DeviceCount, ""), count) || count < 0)
      return refuse(GeneralKey::DeviceCount);
    for (int32_t i = 0; i < count; ++i) {
      const std::string key = std::string(GeneralKey::DevicePrefix) + platform::os::IntToStr(i);
      auto device = std::make_unique<TDevice>();
      // Device lines are read from Device_0 upward. The first missing or refused one stops the
      // load and becomes LoadFaultKey.
      if (!ini.ValueExists(section, key) || !device->SetSettingsLine(ini.ReadString(section, key, "")))
        return refuse(key);
      Add(device.release());
    }
    // Searched only after a complete load, so LeftOutKey is empty after any failure.
    leftOutKey_ = LeftOutDeviceLine(ini, section, count);
    return true;
  } catch (const std::exception&) {
    // On an exception the list is emptied and no fault key is recorded.
    FreeAll();
    return false;
  }
}

std::string SettingsFileFault(platform::os::TIniFileState state) {
  using platform::os::TIniFileState;
  using namespace platform::os::literals;
  switch (state) {
    case TIniFileState::TooLarge:
      // The shift turns the byte limit into whole mebibytes: 16777216 >> 20 is 16.
      return std::string("размер файла превышает "_cp) +
             platform::os::IntToStr(static_cast<int32_t>(platform::os::MaxIniFileSize >> 20)) + std::string(" МБ"_cp);
    case TIniFileState::Unreadable:
      return std::string("файл недоступен для чтения"_cp);
    case TIniFileState::Utf16:
      return std::string("файл в кодировке UTF-16, которую драйвер не читает"_cp);
    case TIniFileState::Ok:
    case TIniFileState::Missing:
      break;
  }
  return std::string();
}

TDevice* TDeviceList::GetDevice(int32_t index) const { return At(index); }

// A linear scan that returns the first match: the address must match exactly and the prefix
// without regard to case.
TDevice* TDeviceList::FindDevice(std::string_view prefix, int32_t number) const {
  for (int32_t i = 0; i < Count(); ++i) {
    TDevice* device = At(i);
    if (device->DeviceAddress == number && platform::os::SameText(device->Prefix, prefix)) return device;
  }
  return nullptr;
}

}  // namespace driver
