#pragma once
// The server's globals as the tests of its windows set and leave them.

#include <string>

#include "common/Opc_Description.h"
#include "exchange/ComonDef.h"
#include "server/ServerData.h"
#include "tests/server/TempFolder.h"

namespace program_test {

// A description file of one device "Plant" whose OPC item Sim.Level is the
// value at address 1.
inline constexpr const char* kPlantDescription =
    "<OPC_Description>\r\n<device name=\"Plant\"><tagstlist>"
    "<opctag name=\"Sim.Level\" type=\"float\" proc=\"value\" hvaddress=\"1\"/>"
    "</tagstlist></device>\r\n</OPC_Description>\r\n";

// This process is the server of slot 0 of the driver's section, with the
// settings file of folder; true when the section opened.
inline bool AttachServer(const server_test::TempFolder& folder) {
  server::IniFileName = folder.Path() + "/Ferrowick_V30.ini";
  exchange::ServerIndex = 0;
  server::Intercom = exchange::TIntercomInterface::Open(exchange::kSectionName);
  return server::SectionOpen();
}

// Leaves the server's globals as a new process has them.
inline void DetachServer() {
  server::Intercom.reset();
  server::DescriptionFile.reset();
  server::IniFileName.clear();
  server::RequestTerminal.Clear();
  server::CommandsLog.clear();
  server::SelectedDevice = -1;
  server::ServerClosing = false;
  exchange::ServerIndex = -1;
}

}  // namespace program_test
