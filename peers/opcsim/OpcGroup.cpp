/*
 * Serves one group's COM calls by checking the arguments, allocating result arrays in task memory
 * and passing each item to the shared GroupState. Each step is journaled in the Simulation. The
 * batch calls fill one error code per item and return S_FALSE when any item failed. The out
 * pointers are cleared before the count, fault and allocation checks, so a call that fails as a
 * whole returns them null. The connection point built in the constructor reaches the state and
 * simulation only through weak references. Destroying the group removes the state, which stops its
 * deliveries.
 */
#include "peers/opcsim/OpcGroup.h"

#include "platform/com/Memory.h"

namespace opcsim {

namespace pc = platform::com;

namespace {

// Largest item count of one call.
constexpr pc::DWORD kMaxBatch = 100000;

// The two result arrays of a call on count items, in task memory; false,
// with both null, when either cannot be had.
template <class Result>
bool AllocateResults(pc::DWORD count, Result*& results, pc::HRESULT*& errors) {
  // Both allocations are tried before the check, so the cleanup path frees whichever one succeeded
  // and the caller only ever gets both arrays or neither.
  results = static_cast<Result*>(pc::CoTaskMemAlloc(sizeof(Result) * count));
  errors = static_cast<pc::HRESULT*>(pc::CoTaskMemAlloc(sizeof(pc::HRESULT) * count));
  if (results != nullptr && errors != nullptr) return true;
  pc::CoTaskMemFree(results);
  pc::CoTaskMemFree(errors);
  results = nullptr;
  errors = nullptr;
  return false;
}

std::string ValueText(const pc::VARIANT& value) {
  pc::VariantValue text;
  // The converted BSTR is held by VariantValue; a value with no text form is journaled as "?".
  if (pc::FAILED(pc::VariantChangeType(&text.Get(), &value, 0, pc::VT_BSTR))) return "?";
  return pc::WideToAnsi(pc::WideView(text.Get().bstrVal));
}

}  // namespace

OpcGroup::OpcGroup(std::shared_ptr<Simulation> sim, std::shared_ptr<GroupState> state)
    : sim_(std::move(sim)), state_(std::move(state)) {
  // The connection point may be kept by a client after the group or simulation is gone; the weak
  // references then make advise and unadvise return E_UNEXPECTED instead of touching freed state.
  std::weak_ptr<GroupState> weak = state_;
  std::weak_ptr<Simulation> weakSim = sim_;
  callbackPoint_ = pc::ComPtr<pc::IConnectionPoint>(new ConnectionPoint(
      [weak, weakSim](pc::IUnknown* sink, std::uint32_t* cookie) -> pc::HRESULT {
        auto state = weak.lock();
        auto sim = weakSim.lock();
        if (!state || !sim) return pc::E_UNEXPECTED;
        pc::HRESULT hr = state->AdviseCallback(*sim, sink, cookie);
        if (pc::SUCCEEDED(hr)) sim->Journal("advise callback");
        return hr;
      },
      [weak, weakSim](std::uint32_t cookie) -> pc::HRESULT {
        auto state = weak.lock();
        auto sim = weakSim.lock();
        if (!state || !sim) return pc::E_UNEXPECTED;
        pc::HRESULT hr = state->Unadvise(cookie, false);
        if (pc::SUCCEEDED(hr)) sim->Journal("unadvise");
        return hr;
      }));
}

// The state is shared, so this marks it removed for every other holder; deliveries stop when the
// COM object goes.
OpcGroup::~OpcGroup() { state_->Remove(); }

pc::HRESULT OpcGroup::AddItems(pc::DWORD count, pc::OPCITEMDEF* items, pc::OPCITEMRESULT** results,
                               pc::HRESULT** errors) {
  if (items == nullptr || results == nullptr || errors == nullptr) return pc::E_INVALIDARG;
  *results = nullptr;
  *errors = nullptr;
  // A count of 0 or more than 100000 is rejected with the out pointers already null.
  if (count == 0 || count > kMaxBatch) return pc::E_INVALIDARG;
  pc::OPCITEMRESULT* r = nullptr;
  pc::HRESULT* e = nullptr;
  if (!AllocateResults(count, r, e)) return pc::E_OUTOFMEMORY;
  bool allAdded = true;
  for (pc::DWORD i = 0; i < count; ++i) {
    // Each item gets its own error code, and the item is journaled whether or not it was added;
    // its id is read up to 1024 wide characters.
    e[i] = state_->AddItem(*sim_, items[i], r[i]);
    allAdded = allAdded && pc::SUCCEEDED(e[i]);
    sim_->Journal("additem " + pc::WideToAnsi(pc::WideView(items[i].szItemID, 1024)) + " " +
                  std::to_string(items[i].hClient));
  }
  *results = r;
  *errors = e;
  // S_FALSE still hands over both arrays; the caller checks each error code.
  return allAdded ? pc::S_OK : pc::S_FALSE;
}

pc::HRESULT OpcGroup::Read(pc::OPCDATASOURCE source, pc::DWORD count, pc::OPCHANDLE* serverHandles,
                           pc::OPCITEMSTATE** itemValues, pc::HRESULT** errors) {
  if (serverHandles == nullptr || itemValues == nullptr || errors == nullptr) return pc::E_INVALIDARG;
  *itemValues = nullptr;
  *errors = nullptr;
  if (count == 0 || count > kMaxBatch || (source != pc::OPC_DS_CACHE && source != pc::OPC_DS_DEVICE))
    return pc::E_INVALIDARG;
  // The "read" fault fails the whole call before anything is allocated.
  if (sim_->Fault("read")) return pc::E_FAIL;
  pc::OPCITEMSTATE* s = nullptr;
  pc::HRESULT* e = nullptr;
  if (!AllocateResults(count, s, e)) return pc::E_OUTOFMEMORY;
  // The simulation's cache is the device: both sources read the current
  // value.
  const char* from = source == pc::OPC_DS_CACHE ? "cache" : "device";
  bool allRead = true;
  for (pc::DWORD i = 0; i < count; ++i) {
    // Each state is zeroed and its variant initialized because ReadItem requires an empty value.
    s[i] = pc::OPCITEMSTATE{};
    pc::VariantInit(&s[i].vDataValue);
    e[i] = state_->ReadItem(*sim_, serverHandles[i], s[i]);
    // The index is looked up only for the journal line, so reads of unknown handles leave no
    // journal entry.
    const int index = state_->ItemIndex(serverHandles[i]);
    if (index >= 0) sim_->Journal(std::string("read ") + from + " " + sim_->Definition(index).id);
    allRead = allRead && pc::SUCCEEDED(e[i]);
  }
  *itemValues = s;
  *errors = e;
  return allRead ? pc::S_OK : pc::S_FALSE;
}

pc::HRESULT OpcGroup::Write(pc::DWORD count, pc::OPCHANDLE* serverHandles, pc::VARIANT* values,
                            pc::HRESULT** errors) {
  if (serverHandles == nullptr || values == nullptr || errors == nullptr) return pc::E_INVALIDARG;
  *errors = nullptr;
  if (count == 0 || count > kMaxBatch) return pc::E_INVALIDARG;
  if (sim_->Fault("write")) return pc::E_FAIL;
  // Write has no result array, only one error code per item.
  auto* e = static_cast<pc::HRESULT*>(pc::CoTaskMemAlloc(sizeof(pc::HRESULT) * count));
  if (e == nullptr) return pc::E_OUTOFMEMORY;
  bool allWritten = true;
  for (pc::DWORD i = 0; i < count; ++i) {
    int index = state_->ItemIndex(serverHandles[i]);
    if (index < 0) {
      e[i] = pc::OPC_E_INVALIDHANDLE;
    } else {
      const ItemDefinition& d = sim_->Definition(index);
      // The write is journaled before the rights and fault checks, so refused writes show in the
      // journal too.
      sim_->Journal("write " + d.id + " " + std::string(TypeName(values[i].vt)) + " " + ValueText(values[i]));
      if (!d.writable) e[i] = pc::OPC_E_BADRIGHTS;
      else if (sim_->Fault("write:" + d.id)) e[i] = pc::E_FAIL;
      else {
        e[i] = sim_->Write(index, values[i]);
        // Overflow becomes OPC_E_RANGE and any other failure OPC_E_BADTYPE; success codes pass
        // through unchanged.
        if (e[i] == pc::DISP_E_OVERFLOW) e[i] = pc::OPC_E_RANGE;
        else if (pc::FAILED(e[i])) e[i] = pc::OPC_E_BADTYPE;
      }
    }
    allWritten = allWritten && pc::SUCCEEDED(e[i]);
  }
  *errors = e;
  return allWritten ? pc::S_OK : pc::S_FALSE;
}

// The data source is ignored. The refresh is journaled even when the state rejects the cookie.
pc::HRESULT OpcGroup::Refresh(pc::DWORD connection, pc::OPCDATASOURCE, pc::DWORD* transactionId) {
  sim_->Journal("refresh");
  return state_->Refresh(*sim_, connection, transactionId);
}

pc::HRESULT OpcGroup::DAdvise(pc::FORMATETC* format, std::uint32_t advf, pc::IAdviseSink* sink,
                              std::uint32_t* connection) {
  if (format == nullptr) return pc::E_INVALIDARG;
  pc::HRESULT hr = state_->AdviseStream(*sim_, *format, advf, sink, connection);
  if (pc::SUCCEEDED(hr)) sim_->Journal("advise stream");
  return hr;
}

pc::HRESULT OpcGroup::DUnadvise(std::uint32_t connection) {
  pc::HRESULT hr = state_->Unadvise(connection, true);
  if (pc::SUCCEEDED(hr)) sim_->Journal("unadvise");
  return hr;
}

pc::HRESULT OpcGroup::FindConnectionPoint(const pc::IID& riid, pc::IConnectionPoint** point) {
  if (point == nullptr) return pc::E_POINTER;
  *point = nullptr;
  // Only IOPCDataCallback is offered; the "callbackpoint" fault makes it look unsupported. The
  // pointer is AddRef'd because the caller owns the reference it gets.
  if (!(riid == pc::IOPCDataCallback::iid) || sim_->Fault("callbackpoint")) return pc::CONNECT_E_NOCONNECTION;
  *point = callbackPoint_.Get();
  (*point)->AddRef();
  return pc::S_OK;
}

}  // namespace opcsim
