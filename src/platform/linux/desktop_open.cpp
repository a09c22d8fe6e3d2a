#include "platform/linux/desktop_open.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <cctype>

#include "platform/child_process.h"
#include "platform/linux/dbus.h"

namespace quorvel::platform::linux_desktop {
namespace {

namespace fs = std::filesystem;

constexpr int FRAGE_MS = 2000;

bool ist_uri(const std::string& ziel) {
  // A scheme: a letter, then letters, digits, "+", "-" or ".", then ":".
  if (ziel.empty() || !std::isalpha(static_cast<unsigned char>(ziel[0]))) return false;
  for (std::size_t i = 1; i < ziel.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(ziel[i]);
    if (c == ':') return i > 1;  // "C:" is a drive, not a scheme
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

bool gueltig(const std::string& text) {
  return dbus_validate_utf8(text.c_str(), nullptr) && text.find('\0') == std::string::npos;
}

}  // namespace

std::string file_uri(const std::string& path) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += HEX[c >> 4];
      uri += HEX[c & 15];
    }
  }
  return uri;
}

DesktopOpener::DesktopOpener(fs::path handler, std::string session_bus)
    : handler_(std::move(handler)), bus_(std::move(session_bus)) {}

bool DesktopOpener::open(const std::string& target) {
  if (target.empty() || target.find('\0') != std::string::npos) return false;
  if (!handler_.empty() && ::access(handler_.c_str(), X_OK) == 0) {
    // The handler takes a leading "-" for an option of its own; a path so
    // named goes as the same path from the current folder.
    std::string argument = target;
    if (argument.front() == '-') argument = "./" + argument;
    ChildRequest anfrage;
    anfrage.program = handler_;
    anfrage.arguments = {argument};
    anfrage.input_null = true;
    // The program the user sees is theirs, not ours: it draws on their
    // display, loads their libraries and knows nothing of our settings.
    anfrage.drop_environment = {"QT_QPA_PLATFORM=", "LD_LIBRARY_PATH=", "QUORVEL_"};
    // The handler lives on by itself; the dropped child is reaped when it ends.
    return start_child(anfrage).ok();
  }
  if (ist_uri(target)) return portal_open(target);
  std::error_code ec;
  return portal_open(file_uri(fs::absolute(target, ec).string()));
}

bool DesktopOpener::portal_open(const std::string& uri) {
  if (!gueltig(uri)) return false;
  auto c = dbus::Connection::open(bus_);
  if (!c) return false;
  dbus::Message ruf = dbus::method_call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                        "org.freedesktop.portal.OpenURI", "OpenURI");
  if (!ruf) return false;
  const char* eltern = "";
  const char* ziel = uri.c_str();
  DBusMessageIter it;
  DBusMessageIter optionen;
  dbus_message_iter_init_append(ruf.get(), &it);
  const bool ok = dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &eltern) &&
                  dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &ziel) &&
                  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "{sv}", &optionen) &&
                  dbus_message_iter_close_container(&it, &optionen);
  return ok && static_cast<bool>(c->call(ruf, FRAGE_MS));
}

bool DesktopOpener::show_in_folder(const std::string& file) {
  if (file.empty() || file.find('\0') != std::string::npos) return false;
  std::error_code ec;
  const fs::path pfad = fs::absolute(file, ec);
  const std::string uri = file_uri(pfad.string());
  if (auto c = dbus::Connection::open(bus_)) {
    dbus::Message ruf = dbus::method_call("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                          "org.freedesktop.FileManager1", "ShowItems");
    if (ruf) {
      const char* eintrag = uri.c_str();
      const char* start = "";
      DBusMessageIter it;
      DBusMessageIter liste;
      dbus_message_iter_init_append(ruf.get(), &it);
      const bool ok = dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &liste) &&
                      dbus_message_iter_append_basic(&liste, DBUS_TYPE_STRING, &eintrag) &&
                      dbus_message_iter_close_container(&it, &liste) &&
                      dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &start);
      if (ok && c->call(ruf, FRAGE_MS)) return true;
    }
  }
  // No file manager answers: its folder at least.
  return open(pfad.parent_path().string());
}

}  // namespace quorvel::platform::linux_desktop
