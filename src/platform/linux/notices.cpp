#include "platform/linux/notices.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <cstdint>

#include "platform/linux/dbus.h"

namespace quorvel::platform::linux_desktop {
namespace {

constexpr const char* NAME = "org.freedesktop.Notifications";
constexpr const char* PFAD = "/org/freedesktop/Notifications";

bool kann(const std::vector<std::string>& faehig, const char* was) {
  return std::find(faehig.begin(), faehig.end(), was) != faehig.end();
}

// Adds the hint `key` with a string value to the open dictionary.
bool hinweis(DBusMessageIter* dict, const char* key, const std::string& wert) {
  DBusMessageIter eintrag;
  DBusMessageIter variante;
  const char* text = wert.c_str();
  return dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &eintrag) &&
         dbus_message_iter_append_basic(&eintrag, DBUS_TYPE_STRING, &key) &&
         dbus_message_iter_open_container(&eintrag, DBUS_TYPE_VARIANT, "s", &variante) &&
         dbus_message_iter_append_basic(&variante, DBUS_TYPE_STRING, &text) &&
         dbus_message_iter_close_container(&eintrag, &variante) && dbus_message_iter_close_container(dict, &eintrag);
}

// Text the bus accepts: libdbus refuses strings that are not UTF-8, and a
// refused message would be a notice lost.
std::string gueltig(const std::string& text) {
  if (dbus_validate_utf8(text.c_str(), nullptr) && text.find('\0') == std::string::npos) return text;
  std::string sauber;
  for (unsigned char c : text) sauber += (c < 0x80 && c != 0) ? static_cast<char>(c) : '?';
  return sauber;
}

}  // namespace

std::string markup_escaped(const std::string& text) {
  std::string aus;
  aus.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': aus += "&amp;"; break;
      case '<': aus += "&lt;"; break;
      case '>': aus += "&gt;"; break;
      case '"': aus += "&quot;"; break;
      case '\'': aus += "&apos;"; break;
      default: aus += c;
    }
  }
  return aus;
}

NoticeClient::NoticeClient(std::string bus_address) : adresse_(std::move(bus_address)) {}

NoticeClient::~NoticeClient() {
  if (sender_.joinable()) {
    sender_.request_stop();
    schlange_cv_.notify_all();
  }
}

void NoticeClient::show_async(const Notice& notice, const ProgramIdentity& identity, Done done) {
  std::lock_guard l(schlange_mutex_);
  schlange_.push_back({notice, identity, std::move(done)});
  if (!sender_.joinable()) sender_ = std::jthread([this](std::stop_token stop) { senden(stop); });
  schlange_cv_.notify_one();
}

void NoticeClient::senden(std::stop_token stop) {
  for (;;) {
    Auftrag a;
    {
      std::unique_lock l(schlange_mutex_);
      if (!schlange_cv_.wait(l, stop, [this] { return !schlange_.empty(); })) return;
      a = std::move(schlange_.front());
      schlange_.pop_front();
    }
    const auto id = show(a.notice, a.identity);
    if (a.done) {
      try {
        a.done(id, id ? std::string() : last_failure());
      } catch (...) {
      }
    }
  }
}

std::string NoticeClient::last_failure() const {
  std::lock_guard l(mutex_);
  return fehler_;
}

std::shared_ptr<dbus::Connection> NoticeClient::verbindung() {
  if (c_ && c_->connected()) return c_;
  faehig_.reset();
  c_ = dbus::Connection::open(adresse_, &fehler_);
  return c_;
}

std::vector<std::string> NoticeClient::capabilities() {
  std::lock_guard l(mutex_);
  auto c = verbindung();
  if (!c) return {};
  if (!faehig_) {
    dbus::Message antwort = c->call(dbus::method_call(NAME, PFAD, NAME, "GetCapabilities"), ANTWORT_MS, &fehler_);
    if (!antwort) {
      if (fehler_.find(DBUS_ERROR_NO_REPLY) != std::string::npos) stumm_ = true;
      return {};
    }
    const auto werte = dbus::arguments(antwort.get());
    faehig_ = (!werte.empty() && werte[0].kind == dbus::Value::Kind::Strings) ? werte[0].strings
                                                                              : std::vector<std::string>{};
  }
  return *faehig_;
}

std::optional<unsigned> NoticeClient::show(const Notice& notice, const ProgramIdentity& identity) {
  const std::vector<std::string> faehig = capabilities();
  std::lock_guard l(mutex_);
  if (!c_ || !faehig_) return std::nullopt;
  // A server without bodies shows the summary alone, so the sentence goes
  // there; one that reads markup would take "<" and "&" of the text as tags.
  std::string titel = gueltig(notice.title);
  std::string text = gueltig(notice.body);
  if (!kann(faehig, "body")) {
    if (!text.empty()) titel = titel.empty() ? text : titel + ": " + text;
    text.clear();
  } else if (kann(faehig, "body-markup")) {
    text = markup_escaped(text);
  }
  dbus::Message ruf = dbus::method_call(NAME, PFAD, NAME, "Notify");
  if (!ruf) return std::nullopt;
  const std::string name = gueltig(identity.name);
  const std::string icon = gueltig(identity.icon);
  const char* app = name.c_str();
  const char* bild = icon.c_str();
  const char* zusammenfassung = titel.c_str();
  const char* koerper = text.c_str();
  dbus_uint32_t ersetzt = 0;
  dbus_int32_t dauer = notice.timeout_ms;
  DBusMessageIter it;
  DBusMessageIter aktionen;
  DBusMessageIter hinweise;
  dbus_message_iter_init_append(ruf.get(), &it);
  bool ok = dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &app) &&
            dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &ersetzt) &&
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &bild) &&
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &zusammenfassung) &&
            dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &koerper) &&
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &aktionen) &&
            dbus_message_iter_close_container(&it, &aktionen) &&
            dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &hinweise) &&
            hinweis(&hinweise, "desktop-entry", gueltig(identity.desktop_id)) &&
            dbus_message_iter_close_container(&it, &hinweise) &&
            dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &dauer);
  if (!ok) return std::nullopt;
  dbus::Message antwort = c_->call(ruf, ANTWORT_MS, &fehler_);
  if (!antwort) {
    if (fehler_.find(DBUS_ERROR_NO_REPLY) != std::string::npos) stumm_ = true;
    return std::nullopt;
  }
  stumm_ = false;
  const auto werte = dbus::arguments(antwort.get());
  if (werte.empty() || werte[0].kind != dbus::Value::Kind::Int) return std::nullopt;
  return static_cast<unsigned>(werte[0].i);
}

std::optional<bool> NoticeClient::inhibited() {
  std::lock_guard l(mutex_);
  if (stumm_) return std::nullopt;
  auto c = verbindung();
  if (!c) return std::nullopt;
  dbus::Message ruf = dbus::method_call(NAME, PFAD, DBUS_INTERFACE_PROPERTIES, "Get");
  if (!ruf) return std::nullopt;
  const char* schnittstelle = NAME;
  const char* eigenschaft = "Inhibited";
  dbus_message_append_args(ruf.get(), DBUS_TYPE_STRING, &schnittstelle, DBUS_TYPE_STRING, &eigenschaft,
                           DBUS_TYPE_INVALID);
  std::string warum;
  dbus::Message antwort = c->call(ruf, ANTWORT_MS, &warum);
  if (!antwort) return std::nullopt;
  const auto werte = dbus::arguments(antwort.get());
  if (werte.empty() || werte[0].kind != dbus::Value::Kind::Bool) return std::nullopt;
  return werte[0].b;
}

}  // namespace quorvel::platform::linux_desktop
