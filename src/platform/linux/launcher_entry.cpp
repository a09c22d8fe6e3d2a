#include "platform/linux/launcher_entry.h"

#include <dbus/dbus.h>

#include <algorithm>

#include "platform/linux/dbus.h"
#include "platform/taskbar.h"

namespace quorvel::platform::linux_desktop {
namespace {

template <class T>
bool eigenschaft(DBusMessageIter* dict, const char* name, int typ, const char* signatur, const T& wert) {
  DBusMessageIter eintrag;
  DBusMessageIter variante;
  return dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &eintrag) &&
         dbus_message_iter_append_basic(&eintrag, DBUS_TYPE_STRING, &name) &&
         dbus_message_iter_open_container(&eintrag, DBUS_TYPE_VARIANT, signatur, &variante) &&
         dbus_message_iter_append_basic(&variante, typ, &wert) && dbus_message_iter_close_container(&eintrag, &variante) &&
         dbus_message_iter_close_container(dict, &eintrag);
}

}  // namespace

std::unique_ptr<LauncherEntry> LauncherEntry::open(const std::string& bus_address, const std::string& desktop_id) {
  auto c = dbus::Connection::open(bus_address);
  if (!c) return nullptr;
  std::unique_ptr<LauncherEntry> e(new LauncherEntry());
  e->c_ = std::move(c);
  e->uri_ = "application://" + desktop_id + ".desktop";
  return e;
}

LauncherEntry::~LauncherEntry() = default;

bool LauncherEntry::set_value(std::uint64_t completed, std::uint64_t total) {
  std::lock_guard l(mutex_);
  anteil_ = total == 0 ? 0.0 : std::clamp(static_cast<double>(completed) / static_cast<double>(total), 0.0, 1.0);
  return senden();
}

bool LauncherEntry::set_state(int flag) {
  std::lock_guard l(mutex_);
  flag_ = flag;
  return senden();
}

bool LauncherEntry::senden() {
  dbus::Message signal(dbus_message_new_signal("/com/canonical/unity/launcherentry/quorvel",
                                               "com.canonical.Unity.LauncherEntry", "Update"));
  if (!signal) return false;
  const char* uri = uri_.c_str();
  const dbus_bool_t sichtbar = flag_ != TBPF_NOPROGRESS ? TRUE : FALSE;
  const dbus_bool_t dringend = (flag_ & TBPF_ERROR) != 0 ? TRUE : FALSE;
  const double anteil = (flag_ & TBPF_INDETERMINATE) != 0 ? 0.0 : anteil_;
  DBusMessageIter it;
  DBusMessageIter dict;
  dbus_message_iter_init_append(signal.get(), &it);
  const bool ok = dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &uri) &&
                  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &dict) &&
                  eigenschaft(&dict, "progress", DBUS_TYPE_DOUBLE, "d", anteil) &&
                  eigenschaft(&dict, "progress-visible", DBUS_TYPE_BOOLEAN, "b", sichtbar) &&
                  eigenschaft(&dict, "urgent", DBUS_TYPE_BOOLEAN, "b", dringend) &&
                  dbus_message_iter_close_container(&it, &dict);
  return ok && c_->send(signal);
}

}  // namespace quorvel::platform::linux_desktop
