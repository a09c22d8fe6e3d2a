#include "test_bus.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <system_error>

namespace quorvel::testing {
namespace fs = std::filesystem;

namespace {

fs::path suche(const char* name) {
  for (const char* ordner : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    fs::path p = fs::path(ordner) / name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

}  // namespace

std::unique_ptr<TestBus> TestBus::start(std::string& why_not) {
  const fs::path daemon = suche("dbus-daemon");
  if (daemon.empty()) {
    why_not = "dbus-daemon is not installed (tools/setup-deps.sh)";
    return nullptr;
  }
  std::string muster = (fs::temp_directory_path() / "quorvel-bus-XXXXXX").string();
  if (::mkdtemp(muster.data()) == nullptr) {
    why_not = "no temporary folder: " + std::string(std::strerror(errno));
    return nullptr;
  }
  std::unique_ptr<TestBus> bus(new TestBus());
  bus->folder_ = muster;
  const fs::path sockel = bus->folder_ / "bus";
  bus->address_ = "unix:path=" + sockel.string();
  // A session bus's rules without the user's own service files: only what a
  // test starts itself is on it.
  {
    std::ofstream conf(bus->folder_ / "bus.conf");
    conf << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>"
         << bus->address_
         << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
            "</policy></busconfig>\n";
  }
  auto log = platform::AppendFile::open(bus->folder_ / "bus.log");
  auto kind = platform::start_child({.program = daemon,
                                     .arguments = {"--config-file=" + (bus->folder_ / "bus.conf").string(),
                                                   "--nofork", "--nopidfile"},
                                     .working_folder = bus->folder_,
                                     .output = log.ok() ? log.value : nullptr,
                                     .input_null = true,
                                     .above_normal_priority = false,
                                     .die_with_parent = true});
  if (!kind.ok()) {
    why_not = "dbus-daemon does not start: " + kind.error_text;
    return nullptr;
  }
  bus->daemon_ = kind.value;
  // A loaded machine starts daemons slowly; the bound is generous and
  // nothing is timed.
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(sockel) && !bus->daemon_->exit_code() && std::chrono::steady_clock::now() < ende) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The socket is there before the daemon accepts on it: up once a client
  // gets through.
  dbus_threads_init_default();
  auto erreichbar = [&] {
    DBusError fehler;
    dbus_error_init(&fehler);
    DBusConnection* c = dbus_connection_open_private(bus->address_.c_str(), &fehler);
    const bool ok = c != nullptr && dbus_bus_register(c, &fehler);
    if (c != nullptr) {
      dbus_connection_close(c);
      dbus_connection_unref(c);
    }
    dbus_error_free(&fehler);
    return ok;
  };
  while (!erreichbar()) {
    if (bus->daemon_->exit_code() || std::chrono::steady_clock::now() > ende) {
      why_not = "the test bus does not come up";
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return bus;
}

void TestBus::kill() {
  if (daemon_) {
    daemon_->kill();
    daemon_->wait(std::chrono::seconds(30));
  }
}

TestBus::~TestBus() {
  kill();
  std::error_code ec;
  fs::remove_all(folder_, ec);
}

std::unique_ptr<TestService> TestService::start(const std::string& address, const std::string& name,
                                                Handler handler) {
  dbus_threads_init_default();
  DBusError fehler;
  dbus_error_init(&fehler);
  DBusConnection* c = dbus_connection_open_private(address.c_str(), &fehler);
  if (c == nullptr || !dbus_bus_register(c, &fehler)) {
    if (c) {
      dbus_connection_close(c);
      dbus_connection_unref(c);
    }
    dbus_error_free(&fehler);
    return nullptr;
  }
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  // A service of the same name that just ended may still hold it until the
  // daemon has seen its connection close.
  auto nehmen = [&] {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const int r = dbus_bus_request_name(c, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &fehler);
      if (r == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) return true;
      if (r != DBUS_REQUEST_NAME_REPLY_EXISTS || std::chrono::steady_clock::now() > ende) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  if (!name.empty() && !nehmen()) {
    dbus_error_free(&fehler);
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return nullptr;
  }
  std::unique_ptr<TestService> s(new TestService());
  s->c_ = c;
  s->handler_ = std::move(handler);
  s->thread_ = std::thread([d = s.get()] {
    while (!d->stop_ && dbus_connection_read_write(d->c_, 20)) {
      while (DBusMessage* m = dbus_connection_pop_message(d->c_)) {
        if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
          {
            std::lock_guard l(d->mutex_);
            d->calls_.push_back(std::string(dbus_message_get_interface(m) ? dbus_message_get_interface(m) : "") +
                                "." + dbus_message_get_member(m));
          }
          DBusMessage* antwort = d->handler_ ? d->handler_(m) : nullptr;
          if (antwort != nullptr) {
            dbus_connection_send(d->c_, antwort, nullptr);
            dbus_message_unref(antwort);
          }
        }
        dbus_message_unref(m);
      }
    }
  });
  return s;
}

TestService::~TestService() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  dbus_connection_close(c_);
  dbus_connection_unref(c_);
}

bool TestService::emit(DBusMessage* signal) {
  const bool ok = dbus_connection_send(c_, signal, nullptr) != FALSE;
  dbus_connection_flush(c_);
  dbus_message_unref(signal);
  return ok;
}

std::vector<std::string> TestService::calls() const {
  std::lock_guard l(mutex_);
  return calls_;
}

}  // namespace quorvel::testing
