#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/com_api.h"

// The primitives of the Windows audio layer: identifiers from their text,
// the three methods every interface has, the apartment of the calling
// thread, and the device enumerator everything else starts from. Pointers
// handed out carry one reference for the receiver; pointers passed in are
// borrowed. Nothing here logs: the callers decide.
namespace quorvel::ton_daza {

using platform::com::Guid;
using platform::com::HRESULT;
using platform::com::Ref;
using platform::com::CLSCTX_ALL;

// A Windows call that the layer cannot do without refused; carries its
// result.
class ComFehler : public std::system_error {
 public:
  ComFehler(HRESULT code, std::string text);
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// "0x" and eight upper-case hexadecimal digits of the unsigned value, the
// form every message of the layer uses.
std::string hr_text(HRESULT code);

// Raises ComFehler "CLSIDFromString <text>: 0x........" for no GUID.
Guid guid(std::string_view text);

extern const Guid CLSID_MMDeviceEnumerator;
extern const Guid IID_IMMDeviceEnumerator;
extern const Guid IID_IAudioSessionManager2;
extern const Guid IID_IAudioSessionControl2;
extern const Guid IID_ISimpleAudioVolume;
extern const Guid IID_IAudioEndpointVolume;

// Gives the reference back; the holder is empty afterwards.
template <class T>
void release(Ref<T>& ptr) {
  ptr.reset();
}

// A reference of the caller's own to an interface someone else holds; none
// for none.
template <class T>
Ref<T> addref(T* ptr) {
  if (ptr == nullptr) return {};
  try {
    ptr->AddRef();
  } catch (...) {
    return {};
  }
  return Ref<T>(ptr);
}

// The interface `iid` of the object, with its own reference; none for every
// answer but S_OK.
void* query_roh(platform::com::IUnknown* ptr, const Guid& iid);
template <class T = platform::com::IUnknown>
Ref<T> query(platform::com::IUnknown* ptr, const Guid& iid) {
  return Ref<T>(static_cast<T*>(query_roh(ptr, iid)));
}

// The members of a Windows collection, index by index; one that is not
// handed out is missing and the others keep their order.
template <class T, class Item>
std::vector<Ref<T>> einzeln(std::uint32_t anzahl, Item item) {
  std::vector<Ref<T>> liste;
  for (std::uint32_t i = 0; i < anzahl; ++i) {
    Ref<T> p;
    if (item(i, p.put()) == platform::com::COM_S_OK && p) liste.push_back(std::move(p));
  }
  return liste;
}

// CoInitializeEx in the multithreaded apartment; the answer unchanged.
HRESULT co_init();
void co_uninit();
// Whether this answer of co_init obliges the thread to a co_uninit: only
// S_OK and S_FALSE do; a thread that already was a single-threaded
// apartment (the interface thread) stays as the toolkit left it.
bool verpflichtet_zu_uninit(HRESULT antwort);

// The thread's apartment for as long as it lives, by that rule.
class Apartment {
 public:
  Apartment() : antwort_(co_init()) {}
  ~Apartment() {
    if (verpflichtet_zu_uninit(antwort_)) co_uninit();
  }
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  HRESULT antwort() const { return antwort_; }

 private:
  HRESULT antwort_;
};

// The audio device enumerator; raises ComFehler "MMDeviceEnumerator:
// 0x........" when it cannot be created.
Ref<platform::com::IMMDeviceEnumerator> enumerator();

}  // namespace quorvel::ton_daza
