/*
 * Fixtures for the OPC client driver tests: the shared item and description texts, line-counting
 * helpers and the OpcTest fixture. SetUp points the registry variable at the test's own temporary
 * folder. Prepare registers the simulation with an items file, enters the COM apartment, and opens
 * the section with the three plant variables plus any extras. It then adds the LINK and CMD
 * dynamic variables, builds the variable index and loads the description. TearDown frees the
 * device list before leaving the apartment, and the other helpers run the control tool, pump
 * messages and read errors and dynamic variables back.
 */
#include "tests/server/opc/OpcTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

#include "common/Opc_Description.h"
#include "platform/com/Apartment.h"
#include "platform/os/Text.h"
#include "platform/win/MessageLoop.h"
#include "server/ServerData.h"
#include "tests/peers/opcsim/TestClient.h"

namespace opc_test {

// One item per line: name, variant type, a constant initial value and, for the first two items
// only, the writable flag.
const char* const kItems =
    "Sim.Level  R4   const 1.5 writable\n"
    "Sim.Mode   UI2  const 3 writable\n"
    "Sim.Name   BSTR const \"abc\"\n";

// The hvaddress values 1 to 3 match the ADDRESS parts of the variables Prepare opens on device 1;
// device "Bare" has no tag list.
const char* const kDescription =
    "<OPC_Description>\r\n"
    " <device name=\"Plant\">\r\n"
    "  <tagstlist>\r\n"
    "   <opctag name=\"Sim.Level\" type=\"float\" proc=\"value\" hvaddress=\"1\"/>\r\n"
    "   <opctag name=\"Sim.Mode\" type=\"word\" proc=\"value\" hvaddress=\"2\"/>\r\n"
    "   <opctag name=\"Sim.Name\" type=\"float\" proc=\"value\" hvaddress=\"3\"/>\r\n"
    "  </tagstlist>\r\n"
    " </device>\r\n"
    " <device name=\"Bare\"/>\r\n"
    "</OPC_Description>\r\n";

// Splits with getline on '\n', so a trailing newline adds no empty last line and any '\r' stays on
// its line; "a\nb\n" gives {"a", "b"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Counts exact matches only, so "x\r" does not count as "x".
int CountLines(const std::string& text, const std::string& line) {
  int n = 0;
  for (const std::string& l : Lines(text)) n += l == line ? 1 : 0;
  return n;
}

// The folder path must exist before it goes into the environment; setenv's last argument 1
// overwrites any earlier value.
void OpcTest::SetUp() {
  ASSERT_FALSE(folder_.Path().empty());
  ::setenv("FERROWICK_REGISTRY_DIR", folder_.Path().c_str(), 1);
}

void OpcTest::TearDown() {
  // Devices hold COM interfaces: they go before the apartment ends.
  server::DeviceList.reset();
  // The base tear-down runs before CoUninitialize, and the apartment is left only if Prepare
  // entered it.
  ServerTest::TearDown();
  if (comInitialised_) platform::com::CoUninitialize();
  ::unsetenv("FERROWICK_REGISTRY_DIR");
}

void OpcTest::Prepare(const std::string& items, const std::vector<server_test::TestVariable>& extra,
                      const std::string& description) {
  // The items file is written into the test's folder and its path goes to the register command; a
  // non-zero exit ends Prepare there.
  const std::string itemsFile = folder_.Write("items.txt", items);
  ASSERT_EQ(Ctl({"register", kProgId, itemsFile}), 0);
  ASSERT_EQ(platform::com::CoInitialize(nullptr), platform::com::S_OK);
  // Set only after CoInitialize returned S_OK, so TearDown pairs one uninitialise with each
  // successful initialise.
  comInitialised_ = true;
  // The plant's three variables come first so their positions match the Variable enum (0, 1, 2);
  // extras follow from position 3.
  std::vector<server_test::TestVariable> variables = {
      {101, "LEVEL", "OPC:DEVICE=1;ADDRESS=1", -1.0f},
      {102, "MODE", "OPC:DEVICE=1;ADDRESS=2", -1.0f},
      {103, "NAME", "OPC:DEVICE=1;ADDRESS=3", -1.0f}};
  variables.insert(variables.end(), extra.begin(), extra.end());
  OpenSection(variables);
  // LINK and CMD are the control tag names PlantDevice gives its device.
  ASSERT_TRUE(driver_->DynemicVariables()->AddOrUpdate("LINK", false, 5.0f, 0.0));
  ASSERT_TRUE(driver_->DynemicVariables()->AddOrUpdate("CMD", false, 5.0f, 0.0));
  // The index is built only once every variable and dynamic variable exists; the description is
  // loaded last.
  BuildVariableIndex();
  LoadDescription(description);
}

std::unique_ptr<server::TDevice> OpcTest::PlantDevice(std::uint8_t opcInterface, std::int32_t precision) {
  auto device = std::make_unique<server::TDevice>();
  device->Name = "Plant";
  device->DeviceAddress = 1;
  device->OPCServerName = kProgId;
  device->OPCInterface = opcInterface;
  device->Prefix = "OPC";
  device->Precision = precision;
  device->Enabled = true;
  device->TagListName = "Plant";
  device->LinkCtrlTagName = "LINK";
  device->ComandCtrlTagName = "CMD";
  return device;
}

int OpcTest::Ctl(const std::vector<std::string>& args) { return opcsimtest::RunCtl(args); }

// The exit code is ignored here; the journal is whatever output the tool wrote.
std::string OpcTest::Journal() {
  std::string out;
  opcsimtest::RunCtl({"journal", kProgId}, &out);
  return out;
}

bool OpcTest::PumpUntil(const std::function<bool()>& condition, std::uint32_t ms) {
  return platform::win::WaitPumping(condition, ms);
}

// The condition never holds, so this pumps messages for the full ms.
void OpcTest::Pump(std::uint32_t ms) { platform::win::WaitPumping([] { return false; }, ms); }

// Copies Count entries of the error block, turning each text from code page 1251 into UTF-8.
std::vector<std::pair<std::int32_t, std::string>> OpcTest::ErrorEntries() const {
  const exchange::TServerErrorBlock block = Errors();
  std::vector<std::pair<std::int32_t, std::string>> entries;
  for (std::int32_t i = 0; i < block.Count; ++i)
    entries.emplace_back(block.Entries[i].Code,
                         platform::os::Cp1251ToUtf8(server_test::EntryText(block.Entries[i])));
  return entries;
}

std::int32_t OpcTest::CountErrors(std::int32_t code) const {
  std::int32_t n = 0;
  for (const auto& [c, text] : ErrorEntries()) n += c == code ? 1 : 0;
  return n;
}

// Linear scan that returns the first item with this name; the NaN result never compares equal, so
// callers must test it with std::isnan.
float OpcTest::Dynamic(const std::string& name) const {
  exchange::TDynemicVariablesList& table = *driver_->DynemicVariables();
  for (std::int32_t i = 0; i < table.Count(); ++i) {
    exchange::TDynemicItem item{};
    if (table.GetItem(i, item) && exchange::ShortStringOf(item.Name) == name) return item.Value;
  }
  return std::numeric_limits<float>::quiet_NaN();
}

}  // namespace opc_test
