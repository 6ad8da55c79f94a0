/*
 * A COM object that shares the Simulation and a GroupState with other holders and forwards item,
 * subscription and refresh calls to the state, journaling them in the simulation. Stream
 * subscriptions come through DAdvise, and callback subscriptions come through the single
 * connection point the object creates when it is built.
 */
#pragma once
// The COM object of one OPC group: item management, synchronous reads and
// writes, refresh, the data object for stream subscriptions and the
// connection point for IOPCDataCallback.

#include <memory>

#include "peers/opcsim/ConnectionPoint.h"
#include "peers/opcsim/GroupState.h"
#include "peers/opcsim/Simulation.h"

namespace opcsim {

class OpcGroup final
    : public platform::com::ComObject<platform::com::IOPCItemMgt, platform::com::IOPCSyncIO,
                                      platform::com::IOPCAsyncIO, platform::com::IDataObject,
                                      platform::com::IConnectionPointContainer> {
 public:
  OpcGroup(std::shared_ptr<Simulation> sim, std::shared_ptr<GroupState> state);
  // Removes the shared state, ending its deliveries.
  ~OpcGroup() override;

  platform::com::HRESULT AddItems(platform::com::DWORD count, platform::com::OPCITEMDEF* items,
                                  platform::com::OPCITEMRESULT** results, platform::com::HRESULT** errors) override;
  platform::com::HRESULT Read(platform::com::OPCDATASOURCE source, platform::com::DWORD count,
                              platform::com::OPCHANDLE* serverHandles, platform::com::OPCITEMSTATE** itemValues,
                              platform::com::HRESULT** errors) override;
  platform::com::HRESULT Write(platform::com::DWORD count, platform::com::OPCHANDLE* serverHandles,
                               platform::com::VARIANT* values, platform::com::HRESULT** errors) override;
  // `connection` is a subscription cookie from DAdvise or from the connection point's Advise.
  platform::com::HRESULT Refresh(platform::com::DWORD connection, platform::com::OPCDATASOURCE source,
                                 platform::com::DWORD* transactionId) override;
  platform::com::HRESULT DAdvise(platform::com::FORMATETC* format, std::uint32_t advf,
                                 platform::com::IAdviseSink* sink, std::uint32_t* connection) override;
  platform::com::HRESULT DUnadvise(std::uint32_t connection) override;
  platform::com::HRESULT FindConnectionPoint(const platform::com::IID& riid,
                                             platform::com::IConnectionPoint** point) override;

 private:
  std::shared_ptr<Simulation> sim_;
  std::shared_ptr<GroupState> state_;
  // Created once in the constructor; each FindConnectionPoint hands out this same point.
  platform::com::ComPtr<platform::com::IConnectionPoint> callbackPoint_;
};

}  // namespace opcsim
