// Any bytes as the settings file, read by the driver and by the server:
// a failed read leaves an empty list, the general settings stay in their
// bounds, each device line the driver writes reads back to the same line,
// and the server reads that line to the same settings. The driver's
// one-read snapshot answers as the file reader does. A file marked as
// UTF-16 is refused as such; any other file (UTF-8 marked or not) whose
// lines all end in CR LF is written back to its own size: no line is
// garbled by the reading and writing of its encoding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

#include "driver/Devices.h"
#include "driver/SettingsLine.h"
#include "platform/os/IniFile.h"
#include "server/ServerDevices.h"

namespace {

constexpr std::size_t kMaxInput = 1 << 16;

void Check(bool condition) {
  if (!condition) std::abort();
}

// The settings file: a memory file of this process, named through
// /proc, so that nothing is left behind however the run ends.
int SettingsFile() {
  static const int fd = ::memfd_create("Ferrowick_V30.ini", 0);
  return fd;
}

void CheckServerReadsTheLine(const driver::TDevice& written, const std::string& line) {
  server::TDevice read;
  Check(read.SetSettingsLine(line));
  Check(read.Name == written.Name && read.OPCServerName == written.OPCServerName && read.Prefix == written.Prefix);
  Check(read.TagListName == written.TagListName && read.Description == written.Description);
  Check(read.LinkCtrlTagName == written.LinkCtrlTagName && read.ComandCtrlTagName == written.ComandCtrlTagName);
  Check(read.DeviceAddress == written.DeviceAddress && read.OPCInterface == written.OPCInterface);
  Check(read.Precision == written.Precision && read.Enabled == written.Enabled);
}

void CheckSnapshot(const std::string& path) {
  const platform::os::TIniFile file(path);
  const platform::os::TIniSnapshot snapshot(path);
  const std::string section(driver::GeneralKey::Section);
  Check(file.SectionExists(section) == snapshot.SectionExists(section));
  for (const std::string key : {"Device_Count", "Device_0", "Device_1", "Command Interval", "Error Manager"}) {
    Check(file.ValueExists(section, key) == snapshot.ValueExists(section, key));
    Check(file.ReadString(section, key, "\x01") == snapshot.ReadString(section, key, "\x01"));
  }
}

// Every line ends in CR LF, so a write that changes nothing gives the
// same bytes.
bool AllLinesEndInCrLf(std::string_view data) {
  if (!data.empty() && !data.ends_with("\r\n")) return false;
  for (std::size_t at = data.find('\n'); at != std::string_view::npos; at = data.find('\n', at + 1))
    if (at == 0 || data[at - 1] != '\r') return false;
  return true;
}

void CheckEncoding(const std::string& path, std::string_view data) {
  using platform::os::TIniFileState;
  const TIniFileState state = platform::os::TIniSnapshot(path).State();
  if (data.starts_with("\xFF\xFE") || data.starts_with("\xFE\xFF")) {
    Check(state == TIniFileState::Utf16);
    driver::TDeviceList devices;
    driver::TGeneralSettings settings;
    Check(!devices.LoadFromIni(path, driver::GeneralKey::Section, settings));
    Check(!driver::SettingsFileFault(devices.LoadFileState()).empty());
    return;
  }
  Check(state == TIniFileState::Ok);
  if (AllLinesEndInCrLf(data)) Check(platform::os::TIniFile(path).RewrittenSize() == data.size());
}

void CheckDriver(const std::string& path) {
  driver::TDeviceList devices;
  driver::TGeneralSettings settings;
  const bool ok = devices.LoadFromIni(path, driver::GeneralKey::Section, settings);
  if (!ok) Check(devices.Count() == 0);
  Check(settings.CommandInterval.load() >= 1 && settings.CheckServerInterval.load() >= 1);
  for (std::int32_t i = 0; i < devices.Count(); ++i) {
    const driver::TDevice& device = *devices.At(i);
    Check(device.Precision <= driver::MaxPrecision);
    const std::string line = device.GetSettingsLine();
    driver::TDevice copy;
    Check(copy.SetSettingsLine(line));
    Check(copy.GetSettingsLine() == line);
    CheckServerReadsTheLine(copy, line);
  }
}

void CheckServer(const std::string& path) {
  server::TDeviceList devices;
  const bool ok = devices.LoadFromIni(path, driver::GeneralKey::Section);
  if (!ok) Check(devices.Count() == 0);
  for (std::int32_t i = 0; i < devices.Count(); ++i) Check(devices.At(i)->DeviceNumber == i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const int fd = SettingsFile();
  if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  CheckSnapshot(path);
  CheckEncoding(path, std::string_view(reinterpret_cast<const char*>(data), size));
  CheckDriver(path);
  CheckServer(path);
  return 0;
}
