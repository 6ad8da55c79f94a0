/*
 * Runs the connection of each configured OPC device and keeps the list of devices read from an INI
 * section. Connect loads the device's items, creates the server from its ProgID, advises for
 * shutdown notices, and creates a group under a fresh name. It then adds every item with its index
 * as client handle, subscribes the data-change path chosen by OPCInterface and asks for a refresh.
 * Disconnect unadvises, removes the group and detaches the subscribers. Single-tag writes and
 * read-backs go through the OPCutils wrappers, and the link state is written as a dynamic variable
 * of the shared section.
 */
#include "server/ServerDevices.h"

#include "common/Opc_Description.h"
#include "driver/SettingsLine.h"
#include "exchange/OPCSharedMemory.h"
#include "platform/com/Activation.h"
#include "platform/com/Guid.h"
#include "server/OPCutils.h"
#include "platform/os/Convert.h"
#include "platform/os/IniFile.h"
#include "platform/os/Text.h"
#include "platform/os/Time.h"
#include "server/ServerData.h"
#include "server/ServerErrors.h"

#include <exception>

namespace server {

namespace os = platform::os;
namespace pc = platform::com;
using namespace platform::os::literals;

namespace {

// Update rate asked for the group, in milliseconds; the rate the server revises it to is not kept.
constexpr pc::DWORD kGroupUpdateRate = 500;
// Answer of every refused or failed write command.
constexpr std::int32_t kCommandFailed = -18;

// The code's text of the error list, or "" before the reporter exists.
std::string ErrorText(std::int32_t code) {
  return ServerErrors ? ServerErrors->GetErrorText(code, 0) : std::string();
}

void Report(std::int32_t code, const std::string& text) {
  if (ServerErrors) ServerErrors->ReportText(code, text);
}

// "_" + the 32 hex digits of a new GUID + "_".
std::string NewGroupName() {
  pc::GUID guid = pc::GUID_NULL;
  pc::CoCreateGuid(&guid);
  std::string name = "_";
  // Braces and dashes of the registry form are dropped, leaving the 32 hex digits between
  // underscores, so each Connect asks for a distinct group.
  for (char c : pc::GuidToString(guid))
    if (c != '{' && c != '}' && c != '-') name += c;
  return name + "_";
}

// The OPC server of a ProgID on this machine; empty when it cannot be had.
pc::ComPtr<pc::IOPCServer> CreateServer(const std::string& progId) {
  pc::ComPtr<pc::IOPCServer> server;
  try {
    const pc::WideString wide = pc::AnsiToWide(progId);
    pc::CLSID clsid{};
    if (pc::FAILED(pc::CLSIDFromProgID(wide.c_str(), &clsid))) return server;
    // In-process or local server only; a refused creation resets the pointer, so callers need only
    // test it for emptiness.
    if (pc::FAILED(pc::CoCreateInstance(clsid, nullptr, pc::CLSCTX_INPROC_SERVER | pc::CLSCTX_LOCAL_SERVER,
                                        pc::IOPCServer::iid, server.PutVoid())))
      server.Reset();
  } catch (const std::exception&) {
    // A failure of the COM layer counts as an absent interface.
    server.Reset();
  }
  return server;
}

}  // namespace

// ---------------------------------------------------------------- TDevice

TDevice::TDevice()
    : Items(std::make_unique<TOPCVariableIndex>()),
      Shutdown(new TOPCShutdown([this] { OnServerShutdown(); })) {}

TDevice::~TDevice() {
  // The OPC server may keep its references to these beyond the device.
  Shutdown->Callback = nullptr;
  // Without this, a late data change would reach the destroyed Items and callback.
  DetachSubscribers();
}

void TDevice::DetachSubscribers() {
  if (AdviseSink) AdviseSink->Detach();
  if (DataCallback) DataCallback->Detach();
}

bool TDevice::Connect() {
  // An empty tag list stops Connect with the same report as a missing server.
  Items->LoadDevice(TagListName, Prefix, Precision, DeviceAddress);
  const std::string noServer = OPCServerName + " " + ErrorText(ErrorCode::NoServerInterface);
  if (Items->Count() == 0) {
    Report(ErrorCode::NoServerInterface, noServer);
    return false;
  }
  OPCServer = CreateServer(OPCServerName);
  if (!OPCServer) {
    Report(ErrorCode::NoServerInterface, noServer);
    return false;
  }
  // A failed shutdown advise is only reported, and Connect goes on without shutdown notices.
  AdviseShutdown();
  const std::string groupName = NewGroupName();
  if (pc::FAILED(CreateOPCGroup(OPCServer.Get(), groupName, true, kGroupUpdateRate, 0, GroupItemMgt,
                                ServerGroupHandle))) {
    Report(ErrorCode::GroupCreation, OPCServerName + "->" + groupName + ErrorText(ErrorCode::GroupCreation));
    return false;
  }
  // Items the server refuses are reported one by one and do not stop Connect.
  AddItems();
  if (!Subscribe()) return false;
  // Asked only once a subscription exists, so the refreshed values have a receiver.
  RefreshItems();
  return true;
}

void TDevice::AdviseShutdown() {
  pc::ComPtr<pc::IConnectionPoint> point;
  const std::int32_t code = ShutdownPoint(point);
  // ShutdownPoint reports its own failures; only a refused Advise is reported here, and the cookie
  // is reset to 0.
  if (code == 0 && pc::FAILED(point->Advise(Shutdown->Unknown(), &ShutdownCookie))) {
    ShutdownCookie = 0;
    Report(ErrorCode::ShutdownAdvise, OPCServerName + ": " + ErrorText(ErrorCode::ShutdownAdvise));
  }
}

std::int32_t TDevice::ShutdownPoint(pc::ComPtr<pc::IConnectionPoint>& point) {
  pc::ComPtr<pc::IConnectionPointContainer> container;
  std::int32_t code = 0;
  // Answers 0 when the point was found, otherwise the reported error code; point is usable only on
  // 0.
  if (pc::FAILED(OPCServer.As(container)))
    code = ErrorCode::NoConnectionPoints;
  else if (pc::FAILED(container->FindConnectionPoint(pc::IOPCShutdown::iid, point.Put())) || !point)
    code = ErrorCode::NoShutdownInterface;
  if (code != 0) Report(code, OPCServerName + ": " + ErrorText(code));
  return code;
}

void TDevice::AddItems() {
  for (std::int32_t i = 0; i < Items->Count(); ++i) {
    TOPCVariableIndexItem* item = Items->At(i);
    pc::VARTYPE canonical = pc::VT_EMPTY;
    pc::OPCHANDLE handle = 0;
    // The client handle is the item's index i, the position the subscribers look up; the third
    // item, for example, is handle 2. VT_EMPTY lets the server choose the type.
    if (pc::FAILED(AddOPCItem(GroupItemMgt.Get(), item->ItemName, static_cast<pc::OPCHANDLE>(i), canonical,
                              handle, pc::VT_EMPTY))) {
      Report(ErrorCode::ItemAddition,
             OPCServerName + ": " + item->ItemName + " " + ErrorText(ErrorCode::ItemAddition));
      // ServerHandle 0 marks an item the server did not take; CheckAndWrite and ReadBack refuse
      // such items.
      item->ServerHandle = 0;
      item->Quality = 0;
    } else {
      item->ServerHandle = handle;
    }
  }
}

bool TDevice::Subscribe() {
  // A non-zero OPCInterface picks the DA 2.0 callback path and 0 the stream path; either path
  // keeps its cookie in AdviseCookie.
  if (OPCInterface != 0) {
    DataCallback = pc::ComPtr<TOPCDataCallback>(new TOPCDataCallback(Items.get(), ValueCallback));
    if (pc::FAILED(AdviseDataCallback(GroupItemMgt.Get(), DataCallback->Unknown(), AdviseCookie))) {
      Report(ErrorCode::DataCallback, OPCServerName + ": " + ErrorText(ErrorCode::DataCallback));
      // Detached before release, since the server may still hold a reference and call it.
      DataCallback->Detach();
      DataCallback.Reset();
      return false;
    }
    return true;
  }
  AdviseSink = pc::ComPtr<TOPCAdviseSink>(new TOPCAdviseSink(Items.get(), ValueCallback));
  AdviseSink->StreamState = [this](bool readable) { OnStreamState(readable); };
  if (pc::FAILED(AdviseDataObject(GroupItemMgt.Get(), AdviseSink.Get(), AdviseCookie))) {
    Report(ErrorCode::AdviseSink, OPCServerName + ": " + ErrorText(ErrorCode::AdviseSink));
    AdviseSink->Detach();
    AdviseSink.Reset();
    return false;
  }
  return true;
}

void TDevice::OnStreamState(bool readable) {
  // Streams that are readable again after an unreadable run trigger a refresh, so the values
  // missed meanwhile are sent again.
  if (readable)
    RefreshItems();
  else
    Report(ErrorCode::UnreadableStream, OPCServerName + ": " + ErrorText(ErrorCode::UnreadableStream));
}

void TDevice::RefreshItems() {
  pc::ComPtr<pc::IOPCAsyncIO> async;
  // A group without IOPCAsyncIO gets no refresh, and the result of Refresh is not checked.
  if (pc::FAILED(GroupItemMgt.As(async))) return;
  async->Refresh(AdviseCookie, pc::OPC_DS_DEVICE, &RefreshTransactionId);
  ++RefreshTransactionId;
}

bool TDevice::Disconnect() {
  Items->FreeAll();
  if (OPCServer) {
    pc::ComPtr<pc::IConnectionPoint> point;
    if (ShutdownPoint(point) == 0 && pc::FAILED(point->Unadvise(ShutdownCookie)))
      Report(ErrorCode::ShutdownAdvise, OPCServerName + ": " + ErrorText(ErrorCode::ShutdownAdvise));
  }
  // Only the path that was subscribed, known by which subscriber exists, is unadvised with
  // AdviseCookie; the results are ignored.
  if (GroupItemMgt && AdviseSink) UnadviseDataObject(GroupItemMgt.Get(), AdviseCookie);
  if (GroupItemMgt && DataCallback) UnadviseDataCallback(GroupItemMgt.Get(), AdviseCookie);
  // The group is removed without forcing (0), then the subscribers are detached so any later call
  // finds nothing.
  if (OPCServer) OPCServer->RemoveGroup(ServerGroupHandle, 0);
  DetachSubscribers();
  return true;
}

std::int32_t TDevice::WriteCommand(std::string_view prefix, std::int32_t deviceNumber, std::string& log,
                                   float value, std::int32_t tagAddress) {
  try {
    // The prefix is trimmed before it is compared with Prefix.
    return CheckAndWrite(os::Trim(prefix), deviceNumber, log, value, tagAddress);
  } catch (const std::exception&) {
    // The checks end here; the caller reports the command as not executed.
    return kCommandFailed;
  }
}

std::int32_t TDevice::CheckAndWrite(const std::string& prefix, std::int32_t deviceNumber, std::string& log,
                                    float value, std::int32_t tagAddress) {
  // Each failure appends its line and CRLF to log and answers -18.
  const auto fail = [&log](std::string_view line) {
    log.append(line).append("\r\n");
    return kCommandFailed;
  };
  // Checks run in this order, and the first that fails ends the command: description file, prefix
  // (case-insensitive) and address of this device, tag list in the description, group interface,
  // tag in the driver's index, the same tag among the OPC items, its server registration.
  if (!DescriptionFile) return fail("Отсутствует описание OPC устройства."_cp);
  if (!os::SameText(prefix, Prefix) || deviceNumber != DeviceAddress) return fail("Не совпадает имя домена."_cp);
  std::int32_t at = 0;
  if (DescriptionFile->FindDevice(TagListName, at) == nullptr)
    return fail("Описание поддерживаемых тегов отсутствует."_cp);
  if (!GroupItemMgt) return fail("Отсутствует OPC интерфейс к кнруппе тегов."_cp);
  const TVariableIndexItem* variable =
      VariableIndex ? VariableIndex->Find(prefix, deviceNumber, tagAddress) : nullptr;
  if (variable == nullptr) return fail("Тег не обсдуживается драйвером."_cp);
  const std::string head = OPCServerName + "->" + variable->VariableName + ": ";
  const TOPCVariableIndexItem* item = Items->FindByTagName(variable->VariableName);
  if (item == nullptr) return fail(head + std::string("Тег не обслуживается OPC сервером."_cp));
  if (item->ServerHandle == 0) return fail(head + std::string("Тег не зарегистрирован в OPC сервере."_cp));
  // The float is widened to double before it is written.
  const pc::VariantValue written(static_cast<double>(value));
  if (pc::FAILED(WriteOPCItem(GroupItemMgt.Get(), item->ServerHandle, written.Get())))
    return fail(head + ErrorText(ErrorCode::OpcWrite));
  // Success appends its line without a line break and answers 0.
  log.append("Данные переданы в OPC сервер."_cp);
  return 0;
}

void TDevice::ReadBack(std::string_view prefix, std::int32_t deviceNumber, std::int32_t tagAddress) {
  const TVariableIndexItem* variable =
      VariableIndex ? VariableIndex->Find(os::Trim(prefix), deviceNumber, tagAddress) : nullptr;
  TOPCVariableIndexItem* item = variable != nullptr ? Items->FindByTagName(variable->VariableName) : nullptr;
  if (item == nullptr || item->ServerHandle == 0) return;
  pc::WORD quality = 0;
  pc::VariantValue value;
  if (pc::FAILED(ReadOPCItem(GroupItemMgt.Get(), item->ServerHandle, quality, value.Get()))) return;
  // The cached value passes as a first value, so the deadband cannot hold it back, under the rules
  // of the path the device subscribed with. A missing tag, item or registration, or a failed read,
  // ends the call silently.
  HandleItemVariant(*item, quality, value.Get(), OPCInterface == 0, true, ValueCallback);
}

void TDevice::SetValueCallback(TValueCallback callback) {
  ValueCallback = std::move(callback);
  // The subscribers keep their own copies of the callback, so each existing subscriber is given
  // the new one.
  if (AdviseSink) AdviseSink->ValueCallback = ValueCallback;
  if (DataCallback) DataCallback->ValueCallback = ValueCallback;
}

// Copies configuration only; items, interfaces, cookies and link state stay as they are.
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
  DeviceNumber = other->DeviceNumber;
}

bool TDevice::SetSettingsLine(std::string_view text) {
  namespace key = driver::SettingsKey;
  std::string line(text), name, value;
  // Unknown names are ignored and later pairs override earlier ones. Bad numbers fall back to
  // defaults: -1 for DeviceAddress, 0 for OPCInterface, 1 for Precision.
  while (driver::NextSettingsPair(driver::SettingsSeparator, line, name, value)) {
    if (name == key::Name) {
      Name = value;
    } else if (name == key::OPCServerName) {
      OPCServerName = value;
    } else if (name == key::Prefix) {
      Prefix = value;
    } else if (name == key::TagListName) {
      TagListName = value;
    } else if (name == key::Description) {
      Description = value;
    } else if (name == key::LinkCtrlTagName) {
      LinkCtrlTagName = os::Trim(value);
    } else if (name == key::ComandCtrlTagName) {
      ComandCtrlTagName = os::Trim(value);
    } else if (name == key::DeviceAddress) {
      DeviceAddress = os::StrToIntDef(value, -1);
    } else if (name == key::OPCInterface) {
      OPCInterface = static_cast<std::uint8_t>(os::StrToIntDef(value, 0));
    } else if (name == key::Precision) {
      Precision = os::StrToIntDef(value, 1);
    } else if (name == key::Enabled) {
      std::int32_t flag = 0;
      // Only Enabled rejects the whole line, and the fields read before it stay set.
      if (!os::TryStrToInt(value, flag)) return false;
      Enabled = flag != 0;
    }
  }
  return true;
}

void TDevice::SetLinkVerdict(bool up) {
  // Writes the link tag whatever the previous state, unlike SetLinkState.
  if (up)
    WriteLinkOk();
  else
    WriteLinkLost();
  LinkState = up ? 1 : 0;
}

void TDevice::SetLinkState(bool up) {
  // Writes only on a change between 1 and 0; any other LinkState value is left alone here.
  if (up && LinkState == 0) {
    WriteLinkOk();
    LinkState = 1;
  } else if (!up && LinkState == 1) {
    WriteLinkLost();
    LinkState = 0;
  }
}

void TDevice::WriteLinkOk() {
  // 0 on the link tag means the link is up and 1 that it is lost; without a tag name nothing is
  // written.
  if (!LinkCtrlTagName.empty()) WriteDynamicVariable(LinkCtrlTagName, 0.0f);
}

void TDevice::WriteLinkLost() {
  if (!LinkCtrlTagName.empty()) WriteDynamicVariable(LinkCtrlTagName, 1.0f);
}

bool TDevice::WriteDynamicVariable(std::string_view name, float value) {
  // Nothing is written unless SectionOpen succeeds; the value is stamped with the current time.
  if (!SectionOpen()) return false;
  return Intercom->DynemicVariables()->AddOrUpdate(name, true, value, os::Now());
}

void TDevice::OnServerShutdown() {
  // A shutdown notice marks the link lost, writing the tag only if the link was up.
  SetLinkState(false);
  if (ServerErrors) ServerErrors->ReportAbout(ErrorCode::ServerShutdown, OPCServerName);
}

// ---------------------------------------------------------------- TDeviceList

void TDeviceList::Assign(const TDeviceList* other) {
  if (other == nullptr) return;
  // Devices are appended to what the list already holds; each copy carries configuration only and
  // belongs to the list after Add.
  for (std::int32_t i = 0; i < other->Count(); ++i) {
    auto copy = std::make_unique<TDevice>();
    copy->Assign(other->At(i));
    Add(copy.release());
  }
}

bool TDeviceList::LoadFromIni(const std::string& fileName, std::string_view section) {
  namespace general = driver::GeneralKey;
  // Emptied first, so every false answer leaves no devices.
  FreeAll();
  if (fileName.empty() || section.empty()) return false;
  try {
    // One read and parse for the whole load, so it grows with the devices.
    const os::TIniSnapshot ini(fileName);
    if (!ini.SectionExists(section)) return false;
    ErrorManager = ini.ReadBool(section, general::ErrorManager, false);
    LogManager = ini.ReadBool(section, general::LogManager, false);
    if (!ini.ValueExists(section, general::DeviceCount)) return false;
    // Devices come from keys DevicePrefix plus 0 up to count-1, so a count of 3 reads the keys
    // ending 0, 1 and 2. A missing key or a rejected line empties the list, and a count of 0 gives
    // an empty list and true.
    const std::int32_t count = ini.ReadInteger(section, general::DeviceCount, 0);
    for (std::int32_t k = 0; k < count; ++k) {
      const std::string key = std::string(general::DevicePrefix) + os::IntToStr(k);
      auto device = std::make_unique<TDevice>();
      device->DeviceNumber = k;
      if (!ini.ValueExists(section, key) ||
          !device->SetSettingsLine(ini.ReadString(section, key, ""))) {
        FreeAll();
        return false;
      }
      Add(device.release());
    }
    return true;
  } catch (const std::exception&) {
    // A read that failed part-way (out of memory) loses the whole list, as
    // a bad line does.
    FreeAll();
    return false;
  }
}

TDevice* TDeviceList::GetDevice(std::int32_t index) const { return At(index); }

TDevice* TDeviceList::FindDevice(std::string_view prefix, std::int32_t address) const {
  for (std::int32_t i = 0; i < Count(); ++i) {
    TDevice* device = At(i);
    // Answers the first device whose address matches and whose prefix matches case-insensitively.
    if (device->DeviceAddress == address && os::SameText(device->Prefix, prefix)) return device;
  }
  return nullptr;
}

std::int32_t TDeviceList::FindCommandDevice() const {
  if (!SectionOpen()) return -1;
  const exchange::TCommandsList& batch = *Intercom->Commands();
  // Only a non-empty batch with ready flag 1 is looked at; the answer is the device's index in the
  // list, or -1 when nothing matches.
  if (batch.Count() == 0 || batch.GetReady() != 1) return -1;
  const std::int32_t id = batch.GetId();
  const std::string name = batch.GetName();
  for (std::int32_t i = 0; i < Count(); ++i) {
    const TDevice* device = At(i);
    if (device->DeviceAddress == id && os::SameText(device->Prefix, name)) return i;
  }
  return -1;
}

}  // namespace server
