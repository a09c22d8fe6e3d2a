#pragma once

#include <atomic>
#include <cstdint>

#include "platform/com_api.h"

// The reference counting and interface lookup every object of the Linux
// audio backend shares: an object is deleted when its last reference goes,
// and answers QueryInterface for the interfaces it names in `als`.
namespace quorvel::platform::linux_audio {

com::Guid kennung(std::string_view text);

template <class... Schnittstellen>
class Objekt : public Schnittstellen... {
 public:
  com::HRESULT QueryInterface(const com::Guid& iid, void** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = als(iid);
    if (*out == nullptr) return com::COM_E_NOINTERFACE;
    AddRef();
    return com::COM_S_OK;
  }
  std::uint32_t AddRef() override { return ++zahl_; }
  std::uint32_t Release() override {
    const std::uint32_t rest = --zahl_;
    if (rest == 0) delete this;
    return rest;
  }

 protected:
  virtual ~Objekt() = default;
  // The object seen as the interface `iid`, null when it is none of its.
  virtual void* als(const com::Guid& iid) = 0;

 private:
  std::atomic<std::uint32_t> zahl_{1};
};

}  // namespace quorvel::platform::linux_audio
