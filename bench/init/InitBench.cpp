// DLMInitDeviceDrv's body in configuration-only mode, from a settings file
// of N devices (one prefix, so the kernel's tables are asked once) and a
// small description file: the time is the settings file's load. Each
// round is one Init and one Done.

#include "driver/Devices.h"
#include "driver/DriverModule.h"
#include "peers/kernel/KernelModel.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// A folder of the run with the settings and description files.
class DriverFolder {
 public:
  explicit DriverFolder(int32_t devices)
      : path_(fs::temp_directory_path() / ("bench-init-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
    std::ofstream(path_ / "Ferrowick_V30.edd", std::ios::binary)
        << "<OPC_Description><device name=\"Bench\"><tagstlist>"
           "<opctag name=\"B.1\" type=\"float\" proc=\"value\" hvaddress=\"1\"/></tagstlist></device>"
           "</OPC_Description>\r\n";
    driver::TDeviceList list;
    for (int32_t n = 0; n < devices; ++n) {
      auto* device = new driver::TDevice();
      device->Name = "Device " + std::to_string(n);
      device->DeviceAddress = n + 1;
      device->OPCServerName = "Sim.Bench." + std::to_string(n);
      device->TagListName = "Bench";
      device->Enabled = true;
      list.Add(device);
    }
    driver::TGeneralSettings settings;
    if (!list.SaveToIni((path_ / "Ferrowick_V30.ini").string(), "OPCSRV", settings))
      throw std::runtime_error("settings file not written");
    kernel::KernelModel::Instance().Reset();
    kernel::KernelModel::Instance().SetProjectDir(path_.string());
  }
  ~DriverFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  DriverFolder(const DriverFolder&) = delete;
  DriverFolder& operator=(const DriverFolder&) = delete;

  driver::TDrvInitRecord Record() const {
    driver::TDrvInitRecord record{};
    record.ConfigOnly = 1;
    const std::string dir = path_.string();
    std::memcpy(record.DriverDir, dir.data(), dir.size());
    return record;
  }

 private:
  fs::path path_;
};

void BM_InitConfigOnly(benchmark::State& state) {
  const auto devices = static_cast<int32_t>(state.range(0));
  const DriverFolder folder(devices);
  const driver::TDrvInitRecord record = folder.Record();
  for (auto _ : state) {
    if (driver::InitDeviceDrv(record) != 0) state.SkipWithError("Init refused");
    state.PauseTiming();
    int32_t loaded = 0;
    driver::DeviceListGuard()->With([&](const driver::TDeviceList& list) { loaded = list.Count(); });
    if (loaded != devices) state.SkipWithError("devices not loaded");
    driver::DoneDeviceDrv();
    state.ResumeTiming();
  }
  state.counters["devices"] = devices;
}
BENCHMARK(BM_InitConfigOnly)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
