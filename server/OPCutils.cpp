/*
 * Wraps the OPC DA calls made on one group: creating it, adding one item, subscribing by
 * IDataObject or by the IOPCDataCallback connection point, and synchronous writes and reads of one
 * item. Functions given the group as IUnknown reach the interface they need by QueryInterface and
 * answer E_FAIL when the pointer is null or the query is refused. Arrays the server allocates in
 * COM task memory are freed here on every path, so callers see only HRESULTs and copied values.
 */
#include "server/OPCutils.h"

#include "platform/com/Memory.h"
#include "platform/com/WideString.h"
#include "server/OPCDA.h"

namespace server {

namespace pc = platform::com;

pc::HRESULT CreateOPCGroup(pc::IOPCServer* server, std::string_view name, bool active, pc::DWORD updateRate,
                           pc::OPCHANDLE clientGroup, pc::ComPtr<pc::IOPCItemMgt>& itemMgt,
                           pc::OPCHANDLE& serverGroup) {
  // Outputs are cleared first, so every failure return leaves itemMgt empty and serverGroup 0.
  itemMgt.Reset();
  serverGroup = 0;
  if (server == nullptr) return pc::E_FAIL;
  const pc::WideString wideName = pc::AnsiToWide(name);
  float deadband = 0.0f;
  pc::DWORD revised = 0;
  // The group comes back as the interface asked for (IOPCItemMgt), typed as
  // its IUnknown base.
  pc::IOPCItemMgt* group = nullptr;
  const pc::HRESULT hr =
      server->AddGroup(wideName.c_str(), active ? 1 : 0, updateRate, clientGroup, nullptr, &deadband, 0,
                       &serverGroup, &revised, pc::IOPCItemMgt::iid, reinterpret_cast<pc::IUnknown**>(&group));
  // A success code with no group still counts as failure (E_FAIL), and a group handed back with a
  // failure code is released so its reference is not kept.
  if (pc::FAILED(hr) || group == nullptr) {
    if (group != nullptr) group->Release();
    serverGroup = 0;
    return pc::FAILED(hr) ? hr : pc::E_FAIL;
  }
  // Adopts the reference AddGroup returned instead of adding another.
  itemMgt = pc::ComPtr<pc::IOPCItemMgt>::Attach(group);
  return hr;
}

pc::HRESULT AddOPCItem(pc::IOPCItemMgt* itemMgt, std::string_view itemId, pc::OPCHANDLE clientHandle,
                       pc::VARTYPE& canonicalType, pc::OPCHANDLE& serverHandle, pc::VARTYPE requestedType) {
  if (itemMgt == nullptr) return pc::E_FAIL;
  pc::WideString accessPath;
  pc::WideString wideId = pc::AnsiToWide(itemId);
  // Fields in order: empty access path, item id, active, client handle, no blob (size 0, null),
  // requested type, reserved.
  pc::OPCITEMDEF definition{accessPath.data(), wideId.data(), 1, clientHandle, 0, nullptr, requestedType, 0};
  pc::OPCITEMRESULT* results = nullptr;
  pc::HRESULT* errors = nullptr;
  pc::HRESULT hr = itemMgt->AddItems(1, &definition, &results, &errors);
  if (pc::SUCCEEDED(hr)) {
    // AddItems can succeed while the single item fails, so the item's own code in errors[0]
    // becomes the answer; a missing errors array gives E_FAIL.
    hr = errors != nullptr ? errors[0] : pc::E_FAIL;
    if (pc::SUCCEEDED(hr) && results != nullptr) {
      serverHandle = results[0].hServer;
      canonicalType = results[0].vtCanonicalDataType;
    }
  }
  // Freed whatever the outcome; the blob inside the first result is freed before the array that
  // holds it.
  if (results != nullptr) pc::CoTaskMemFree(results[0].pBlob);
  pc::CoTaskMemFree(results);
  pc::CoTaskMemFree(errors);
  return hr;
}

pc::HRESULT AdviseDataObject(pc::IUnknown* group, pc::IAdviseSink* sink, std::uint32_t& cookie) {
  cookie = 0;
  pc::ComPtr<pc::IDataObject> data;
  if (group == nullptr || pc::FAILED(pc::ComPtr<pc::IUnknown>(group).As(data))) return pc::E_FAIL;
  // Data with time stamps, no target device, content aspect, all of the data (-1), in global
  // memory.
  pc::FORMATETC format{static_cast<pc::CLIPFORMAT>(OPCFormats().DataTime), nullptr, pc::DVASPECT_CONTENT, -1,
                       pc::TYMED_HGLOBAL};
  // ADVF_PRIMEFIRST makes the group send a first data change at once instead of waiting for a
  // change.
  const pc::HRESULT hr = data->DAdvise(&format, pc::ADVF_PRIMEFIRST, sink, &cookie);
  if (pc::FAILED(hr)) cookie = 0;
  return hr;
}

pc::HRESULT UnadviseDataObject(pc::IUnknown* group, std::uint32_t cookie) {
  pc::ComPtr<pc::IDataObject> data;
  if (group == nullptr || pc::FAILED(pc::ComPtr<pc::IUnknown>(group).As(data))) return pc::E_FAIL;
  return data->DUnadvise(cookie);
}

namespace {

// The group's IOPCDataCallback connection point; E_FAIL without a container.
pc::HRESULT CallbackPoint(pc::IUnknown* group, pc::ComPtr<pc::IConnectionPoint>& point) {
  pc::ComPtr<pc::IConnectionPointContainer> container;
  if (group == nullptr || pc::FAILED(pc::ComPtr<pc::IUnknown>(group).As(container))) return pc::E_FAIL;
  // FindConnectionPoint may succeed and still leave point empty, which is why both callers test
  // it.
  return container->FindConnectionPoint(pc::IOPCDataCallback::iid, point.Put());
}

}  // namespace

pc::HRESULT AdviseDataCallback(pc::IUnknown* group, pc::IUnknown* sink, std::uint32_t& cookie) {
  cookie = 0;
  pc::ComPtr<pc::IConnectionPoint> point;
  pc::HRESULT hr = CallbackPoint(group, point);
  if (pc::FAILED(hr)) return hr;
  if (!point) return pc::E_FAIL;
  hr = point->Advise(sink, &cookie);
  if (pc::FAILED(hr)) cookie = 0;
  return hr;
}

pc::HRESULT UnadviseDataCallback(pc::IUnknown* group, std::uint32_t cookie) {
  pc::ComPtr<pc::IConnectionPoint> point;
  const pc::HRESULT hr = CallbackPoint(group, point);
  if (pc::FAILED(hr)) return hr;
  if (!point) return pc::E_FAIL;
  return point->Unadvise(cookie);
}

pc::HRESULT WriteOPCItem(pc::IUnknown* group, pc::OPCHANDLE serverHandle, const pc::VARIANT& value) {
  pc::ComPtr<pc::IOPCSyncIO> sync;
  if (group == nullptr || pc::FAILED(pc::ComPtr<pc::IUnknown>(group).As(sync))) return pc::E_FAIL;
  pc::VariantValue copy;
  // Write gets a VARIANT owned here, a copy of the caller's value.
  const pc::HRESULT copied = pc::VariantCopy(&copy.Get(), &value);
  if (pc::FAILED(copied)) return copied;
  pc::HRESULT* errors = nullptr;
  pc::HRESULT hr = sync->Write(1, &serverHandle, &copy.Get(), &errors);
  if (pc::SUCCEEDED(hr)) hr = errors != nullptr ? errors[0] : pc::E_FAIL;
  pc::CoTaskMemFree(errors);
  return hr;
}

pc::HRESULT ReadOPCItem(pc::IUnknown* group, pc::OPCHANDLE serverHandle, pc::WORD& quality, pc::VARIANT& value) {
  pc::ComPtr<pc::IOPCSyncIO> sync;
  if (group == nullptr || pc::FAILED(pc::ComPtr<pc::IUnknown>(group).As(sync))) return pc::E_FAIL;
  pc::OPCITEMSTATE* states = nullptr;
  pc::HRESULT* errors = nullptr;
  pc::HRESULT hr = sync->Read(pc::OPC_DS_CACHE, 1, &serverHandle, &states, &errors);
  // Both arrays must be present before the item's own code is taken.
  if (pc::SUCCEEDED(hr)) hr = errors != nullptr && states != nullptr ? errors[0] : pc::E_FAIL;
  if (pc::SUCCEEDED(hr)) {
    quality = states[0].wQuality;
    hr = pc::VariantCopy(&value, &states[0].vDataValue);
  }
  // The value inside the server's state is cleared before its array is freed, also when the item
  // failed, because the server allocated it.
  if (states != nullptr) pc::VariantClear(&states[0].vDataValue);
  pc::CoTaskMemFree(states);
  pc::CoTaskMemFree(errors);
  return hr;
}

}  // namespace server
