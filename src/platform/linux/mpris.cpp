#include "platform/linux/mpris.h"

#include <dbus/dbus.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "platform/linux/com_objekt.h"
#include "platform/media_controls_api.h"
#include "platform/utf16.h"

namespace quorvel::platform::mpris {
namespace {

using com::HRESULT;
using linux_audio::kennung;
using linux_audio::Objekt;
using Steuerung = com::IGlobalSystemMediaTransportControlsSessionPlaybackControls;
using Info = com::IGlobalSystemMediaTransportControlsSessionPlaybackInfo;
using Spieler = com::IGlobalSystemMediaTransportControlsSession;
using Manager = com::IGlobalSystemMediaTransportControlsSessionManager;
using Statics = com::IGlobalSystemMediaTransportControlsSessionManagerStatics;

constexpr std::string_view PRAEFIX = "org.mpris.MediaPlayer2.";
constexpr const char* PFAD = "/org/mpris/MediaPlayer2";
constexpr const char* SCHNITTSTELLE = "org.mpris.MediaPlayer2.Player";
// How long a question about a player's state may take; a pause or play
// request itself waits as long as its caller does.
constexpr int FRAGE_MS = 1000;

const com::Guid& unknown_id() {
  static const com::Guid g = kennung(com::ids::IUnknown);
  return g;
}
const com::Guid& async_info_id() {
  static const com::Guid g = kennung(com::ids::IAsyncInfo);
  return g;
}

struct Nachricht {
  DBusMessage* m = nullptr;
  explicit Nachricht(DBusMessage* m) : m(m) {}
  Nachricht(const Nachricht&) = delete;
  Nachricht& operator=(const Nachricht&) = delete;
  ~Nachricht() {
    if (m != nullptr) dbus_message_unref(m);
  }
};

// A private connection to the session bus, closed when its last user goes.
class Bus {
 public:
  static std::shared_ptr<Bus> oeffnen() {
    dbus_threads_init_default();
    // The address as it is now: libdbus's own session-bus lookup keeps the
    // first one it saw for the whole process.
    const char* adresse = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (adresse == nullptr || *adresse == '\0') return nullptr;
    DBusError fehler;
    dbus_error_init(&fehler);
    DBusConnection* c = dbus_connection_open_private(adresse, &fehler);
    if (c != nullptr && !dbus_bus_register(c, &fehler)) {
      dbus_connection_close(c);
      dbus_connection_unref(c);
      c = nullptr;
    }
    dbus_error_free(&fehler);
    if (c == nullptr) return nullptr;
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    return std::shared_ptr<Bus>(new Bus(c));
  }
  ~Bus() {
    dbus_connection_close(c_);
    dbus_connection_unref(c_);
  }
  DBusConnection* c() const { return c_; }

  // The answer to `m`, none on an error or no answer within FRAGE_MS.
  std::unique_ptr<Nachricht> frage(DBusMessage* m) {
    Nachricht anfrage(m);
    if (m == nullptr) return nullptr;
    DBusError fehler;
    dbus_error_init(&fehler);
    DBusMessage* antwort = dbus_connection_send_with_reply_and_block(c_, m, FRAGE_MS, &fehler);
    dbus_error_free(&fehler);
    return antwort == nullptr ? nullptr : std::make_unique<Nachricht>(antwort);
  }

 private:
  explicit Bus(DBusConnection* c) : c_(c) {}
  DBusConnection* c_;
};

DBusMessage* anruf(const char* ziel, const char* pfad, const char* schnittstelle, const char* methode) {
  return dbus_message_new_method_call(ziel, pfad, schnittstelle, methode);
}

// A property of the player interface: its variant's basic value of type
// `typ`, handed to `lesen` while the answer still holds it.
template <class Lesen>
bool eigenschaft(Bus& bus, const std::string& name, const char* was, int typ, Lesen lesen) {
  DBusMessage* m = anruf(name.c_str(), PFAD, "org.freedesktop.DBus.Properties", "Get");
  if (m == nullptr) return false;
  const char* schnitt = SCHNITTSTELLE;
  dbus_message_append_args(m, DBUS_TYPE_STRING, &schnitt, DBUS_TYPE_STRING, &was, DBUS_TYPE_INVALID);
  const auto antwort = bus.frage(m);
  if (!antwort) return false;
  DBusMessageIter it;
  DBusMessageIter innen;
  if (!dbus_message_iter_init(antwort->m, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT) return false;
  dbus_message_iter_recurse(&it, &innen);
  if (dbus_message_iter_get_arg_type(&innen) != typ) return false;
  lesen(innen);
  return true;
}

// The program behind a bus name: its file name, else the name's own last
// part without an instance suffix.
std::string quelle(Bus& bus, const std::string& name) {
  DBusMessage* m = anruf("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID");
  if (m != nullptr) {
    const char* n = name.c_str();
    dbus_message_append_args(m, DBUS_TYPE_STRING, &n, DBUS_TYPE_INVALID);
    if (const auto antwort = bus.frage(m)) {
      dbus_uint32_t pid = 0;
      DBusError fehler;
      dbus_error_init(&fehler);
      const bool ok = dbus_message_get_args(antwort->m, &fehler, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID);
      dbus_error_free(&fehler);
      std::error_code ec;
      const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
      if (ok && pid != 0 && !ec) return exe.filename().string();
    }
  }
  std::string rest = name.substr(PRAEFIX.size());
  if (const auto punkt = rest.find('.'); punkt != std::string::npos) rest.resize(punkt);
  return rest;
}

template <class T>
class Fertig final : public Objekt<com::IAsyncOperation<T>, com::IAsyncInfo> {
 public:
  explicit Fertig(T wert) : wert_(wert) {}
  ~Fertig() override {
    if constexpr (std::is_pointer_v<T>) {
      if (wert_ != nullptr) wert_->Release();
    }
  }
  HRESULT get_Status(std::int32_t* status) override {
    if (status == nullptr) return com::COM_E_POINTER;
    *status = com::AsyncStatusCompleted;
    return com::COM_S_OK;
  }
  HRESULT GetResults(T* out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    if constexpr (std::is_pointer_v<T>) {
      if (wert_ != nullptr) wert_->AddRef();
    }
    *out = wert_;
    return com::COM_S_OK;
  }

 private:
  void* als(const com::Guid& iid) override {
    if (iid == async_info_id()) return static_cast<com::IAsyncInfo*>(this);
    if (iid == unknown_id()) return static_cast<com::IAsyncOperation<T>*>(this);
    return nullptr;
  }
  T wert_;
};

// A pause or play request on its way: started when made, looked at each
// time its status is asked. A player that never answers stays "started";
// an error answer, or the player leaving the bus, ends it with an error.
class Anfrage final : public Objekt<com::IAsyncOperation<std::uint8_t>, com::IAsyncInfo> {
 public:
  Anfrage(std::shared_ptr<Bus> bus, DBusPendingCall* offen) : bus_(std::move(bus)), offen_(offen) {}
  ~Anfrage() override {
    if (offen_ != nullptr) {
      if (!dbus_pending_call_get_completed(offen_)) dbus_pending_call_cancel(offen_);
      dbus_pending_call_unref(offen_);
    }
  }
  HRESULT get_Status(std::int32_t* status) override {
    if (status == nullptr) return com::COM_E_POINTER;
    *status = lies();
    return com::COM_S_OK;
  }
  HRESULT GetResults(std::uint8_t* out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    if (lies() != com::AsyncStatusCompleted) return com::COM_E_FAIL;
    *out = 1;
    return com::COM_S_OK;
  }

 private:
  std::int32_t lies() {
    if (offen_ == nullptr) return com::AsyncStatusError;
    if (status_ != com::AsyncStatusStarted) return status_;
    dbus_connection_read_write_dispatch(bus_->c(), 0);
    if (!dbus_pending_call_get_completed(offen_)) return status_;
    DBusMessage* antwort = dbus_pending_call_steal_reply(offen_);
    status_ = antwort != nullptr && dbus_message_get_type(antwort) == DBUS_MESSAGE_TYPE_METHOD_RETURN
                  ? com::AsyncStatusCompleted
                  : com::AsyncStatusError;
    if (antwort != nullptr) dbus_message_unref(antwort);
    return status_;
  }
  void* als(const com::Guid& iid) override {
    if (iid == async_info_id()) return static_cast<com::IAsyncInfo*>(this);
    if (iid == unknown_id()) return static_cast<com::IAsyncOperation<std::uint8_t>*>(this);
    return nullptr;
  }
  std::shared_ptr<Bus> bus_;
  DBusPendingCall* offen_;
  std::int32_t status_ = com::AsyncStatusStarted;
};

class Knoepfe final : public Objekt<Steuerung> {
 public:
  explicit Knoepfe(bool pause) : pause_(pause) {}
  HRESULT get_IsPauseEnabled(std::uint8_t* wert) override {
    if (wert == nullptr) return com::COM_E_POINTER;
    *wert = pause_ ? 1 : 0;
    return com::COM_S_OK;
  }

 private:
  void* als(const com::Guid& iid) override { return iid == unknown_id() ? static_cast<Steuerung*>(this) : nullptr; }
  bool pause_;
};

class Lage final : public Objekt<Info> {
 public:
  Lage(std::int32_t status, bool pause) : status_(status), pause_(pause) {}
  HRESULT get_Controls(Steuerung** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = new Knoepfe(pause_);
    return com::COM_S_OK;
  }
  HRESULT get_PlaybackStatus(std::int32_t* status) override {
    if (status == nullptr) return com::COM_E_POINTER;
    *status = status_;
    return com::COM_S_OK;
  }

 private:
  void* als(const com::Guid& iid) override { return iid == unknown_id() ? static_cast<Info*>(this) : nullptr; }
  std::int32_t status_;
  bool pause_;
};

std::int32_t status_von(std::string_view text) {
  if (text == "Playing") return com::PlaybackStatusPlaying;
  if (text == "Paused") return com::PlaybackStatusPaused;
  if (text == "Stopped") return com::PlaybackStatusStopped;
  return com::PlaybackStatusClosed;
}

class Player final : public Objekt<Spieler> {
 public:
  Player(std::shared_ptr<Bus> bus, std::string name, std::string quelle)
      : bus_(std::move(bus)), name_(std::move(name)), quelle_(std::move(quelle)) {}
  HRESULT get_SourceAppUserModelId(com::HSTRING* out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = quelle_.empty() ? nullptr : com::make_hstring(to_utf16(quelle_));
    return com::COM_S_OK;
  }
  HRESULT GetPlaybackInfo(Info** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    std::int32_t status = com::PlaybackStatusClosed;
    if (!eigenschaft(*bus_, name_, "PlaybackStatus", DBUS_TYPE_STRING, [&](DBusMessageIter& wert) {
          const char* text = nullptr;
          dbus_message_iter_get_basic(&wert, &text);
          status = status_von(text == nullptr ? "" : text);
        })) {
      return com::COM_RPC_S_SERVER_UNAVAILABLE;
    }
    dbus_bool_t pause = FALSE;
    eigenschaft(*bus_, name_, "CanPause", DBUS_TYPE_BOOLEAN,
                [&](DBusMessageIter& wert) { dbus_message_iter_get_basic(&wert, &pause); });
    *out = new Lage(status, pause != FALSE);
    return com::COM_S_OK;
  }
  HRESULT TryPlayAsync(com::IAsyncOperation<std::uint8_t>** out) override { return bitte("Play", out); }
  HRESULT TryPauseAsync(com::IAsyncOperation<std::uint8_t>** out) override { return bitte("Pause", out); }

 private:
  HRESULT bitte(const char* methode, com::IAsyncOperation<std::uint8_t>** out) {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    Nachricht m(anruf(name_.c_str(), PFAD, SCHNITTSTELLE, methode));
    DBusPendingCall* offen = nullptr;
    if (m.m == nullptr || !dbus_connection_send_with_reply(bus_->c(), m.m, &offen, DBUS_TIMEOUT_INFINITE) ||
        offen == nullptr) {
      return com::COM_RPC_S_SERVER_UNAVAILABLE;
    }
    dbus_connection_flush(bus_->c());
    *out = new Anfrage(bus_, offen);
    return com::COM_S_OK;
  }
  void* als(const com::Guid& iid) override { return iid == unknown_id() ? static_cast<Spieler*>(this) : nullptr; }
  std::shared_ptr<Bus> bus_;
  std::string name_;
  std::string quelle_;
};

class Liste final : public Objekt<com::IVectorView<Spieler*>> {
 public:
  explicit Liste(std::vector<Spieler*> alle) : alle_(std::move(alle)) {}
  ~Liste() override {
    for (Spieler* s : alle_) s->Release();
  }
  HRESULT GetAt(std::uint32_t i, Spieler** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    if (i >= alle_.size()) return com::COM_E_INVALIDARG;
    alle_[i]->AddRef();
    *out = alle_[i];
    return com::COM_S_OK;
  }
  HRESULT get_Size(std::uint32_t* zahl) override {
    if (zahl == nullptr) return com::COM_E_POINTER;
    *zahl = static_cast<std::uint32_t>(alle_.size());
    return com::COM_S_OK;
  }

 private:
  void* als(const com::Guid& iid) override {
    return iid == unknown_id() ? static_cast<com::IVectorView<Spieler*>*>(this) : nullptr;
  }
  std::vector<Spieler*> alle_;
};

class Verwalter final : public Objekt<Manager> {
 public:
  explicit Verwalter(std::shared_ptr<Bus> bus) : bus_(std::move(bus)) {}
  HRESULT GetSessions(com::IVectorView<Spieler*>** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = nullptr;
    const auto antwort =
        bus_->frage(anruf("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames"));
    if (!antwort) return com::COM_RPC_S_SERVER_UNAVAILABLE;
    std::vector<Spieler*> alle;
    DBusMessageIter it;
    DBusMessageIter feld;
    if (dbus_message_iter_init(antwort->m, &it) && dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY) {
      for (dbus_message_iter_recurse(&it, &feld); dbus_message_iter_get_arg_type(&feld) == DBUS_TYPE_STRING;
           dbus_message_iter_next(&feld)) {
        const char* name = nullptr;
        dbus_message_iter_get_basic(&feld, &name);
        if (std::string_view(name).rfind(PRAEFIX, 0) != 0) continue;
        alle.push_back(new Player(bus_, name, quelle(*bus_, name)));
      }
    }
    *out = new Liste(std::move(alle));
    return com::COM_S_OK;
  }

 private:
  void* als(const com::Guid& iid) override { return iid == unknown_id() ? static_cast<Manager*>(this) : nullptr; }
  std::shared_ptr<Bus> bus_;
};

class Fabrik final : public Objekt<Statics> {
 public:
  explicit Fabrik(std::shared_ptr<Bus> bus) : bus_(std::move(bus)) {}
  HRESULT RequestAsync(com::IAsyncOperation<Manager*>** out) override {
    if (out == nullptr) return com::COM_E_POINTER;
    *out = new Fertig<Manager*>(new Verwalter(bus_));
    return com::COM_S_OK;
  }

 private:
  void* als(const com::Guid& iid) override {
    return iid == unknown_id() || iid == kennung(com::ids::IMediaSessionManagerStatics) ? static_cast<Statics*>(this)
                                                                                         : nullptr;
  }
  std::shared_ptr<Bus> bus_;
};

}  // namespace

HRESULT statics(void** out) {
  if (out == nullptr) return com::COM_E_POINTER;
  *out = nullptr;
  auto bus = Bus::oeffnen();
  if (!bus) return com::COM_REGDB_E_CLASSNOTREG;
  *out = static_cast<Statics*>(new Fabrik(std::move(bus)));
  return com::COM_S_OK;
}

}  // namespace quorvel::platform::mpris
