#include "platform/linux/dbus.h"

#include <dbus/dbus.h>

#include <cstdlib>

namespace quorvel::platform::dbus {
namespace {

// How long one wait of the listener lasts before it looks whether it should
// end; the signals themselves arrive as soon as they are read.
constexpr int LAUSCH_MS = 100;

bool einzeln(DBusMessageIter* it, Value& v) {
  switch (dbus_message_iter_get_arg_type(it)) {
    case DBUS_TYPE_BOOLEAN: {
      dbus_bool_t b = FALSE;
      dbus_message_iter_get_basic(it, &b);
      v.kind = Value::Kind::Bool;
      v.b = b != FALSE;
      return true;
    }
    case DBUS_TYPE_BYTE: {
      unsigned char x = 0;
      dbus_message_iter_get_basic(it, &x);
      v.kind = Value::Kind::Int;
      v.i = x;
      return true;
    }
#define QUORVEL_DBUS_INT(TYP, CTYP)            \
  case TYP: {                                  \
    CTYP x = 0;                                \
    dbus_message_iter_get_basic(it, &x);       \
    v.kind = Value::Kind::Int;                 \
    v.i = static_cast<std::int64_t>(x);        \
    return true;                               \
  }
      QUORVEL_DBUS_INT(DBUS_TYPE_INT16, dbus_int16_t)
      QUORVEL_DBUS_INT(DBUS_TYPE_UINT16, dbus_uint16_t)
      QUORVEL_DBUS_INT(DBUS_TYPE_INT32, dbus_int32_t)
      QUORVEL_DBUS_INT(DBUS_TYPE_UINT32, dbus_uint32_t)
      QUORVEL_DBUS_INT(DBUS_TYPE_INT64, dbus_int64_t)
      QUORVEL_DBUS_INT(DBUS_TYPE_UINT64, dbus_uint64_t)
#undef QUORVEL_DBUS_INT
    case DBUS_TYPE_DOUBLE: {
      double x = 0;
      dbus_message_iter_get_basic(it, &x);
      v.kind = Value::Kind::Double;
      v.d = x;
      return true;
    }
    case DBUS_TYPE_STRING:
    case DBUS_TYPE_OBJECT_PATH: {
      const char* s = nullptr;
      dbus_message_iter_get_basic(it, &s);
      v.kind = Value::Kind::String;
      v.s = s ? s : "";
      return true;
    }
    case DBUS_TYPE_VARIANT: {
      DBusMessageIter innen;
      dbus_message_iter_recurse(it, &innen);
      return einzeln(&innen, v);
    }
    case DBUS_TYPE_ARRAY: {
      if (dbus_message_iter_get_element_type(it) != DBUS_TYPE_STRING) return false;
      DBusMessageIter innen;
      dbus_message_iter_recurse(it, &innen);
      v.kind = Value::Kind::Strings;
      while (dbus_message_iter_get_arg_type(&innen) == DBUS_TYPE_STRING) {
        const char* s = nullptr;
        dbus_message_iter_get_basic(&innen, &s);
        v.strings.emplace_back(s ? s : "");
        dbus_message_iter_next(&innen);
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

std::string session_address() {
  const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return a && *a ? std::string(a) : std::string();
}

std::string system_address() {
  const char* a = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  return a && *a ? std::string(a) : std::string("unix:path=/var/run/dbus/system_bus_socket");
}

Message& Message::operator=(Message&& o) noexcept {
  if (this != &o) {
    if (m_ != nullptr) dbus_message_unref(m_);
    m_ = o.m_;
    o.m_ = nullptr;
  }
  return *this;
}

Message::~Message() {
  if (m_ != nullptr) dbus_message_unref(m_);
}

std::vector<Value> arguments(DBusMessage* m) {
  std::vector<Value> werte;
  DBusMessageIter it;
  if (m == nullptr || !dbus_message_iter_init(m, &it)) return werte;
  do {
    Value v;
    einzeln(&it, v);
    werte.push_back(std::move(v));
  } while (dbus_message_iter_next(&it));
  return werte;
}

Message method_call(const char* destination, const char* path, const char* interface, const char* method) {
  return Message(dbus_message_new_method_call(destination, path, interface, method));
}

std::shared_ptr<Connection> Connection::open(const std::string& address, std::string* why) {
  if (address.empty()) {
    if (why) *why = "no bus address";
    return nullptr;
  }
  dbus_threads_init_default();
  DBusError fehler;
  dbus_error_init(&fehler);
  DBusConnection* c = dbus_connection_open_private(address.c_str(), &fehler);
  if (c != nullptr && !dbus_bus_register(c, &fehler)) {
    dbus_connection_close(c);
    dbus_connection_unref(c);
    c = nullptr;
  }
  if (c == nullptr) {
    if (why) *why = fehler.message ? fehler.message : "the bus does not answer";
    dbus_error_free(&fehler);
    return nullptr;
  }
  dbus_error_free(&fehler);
  dbus_connection_set_exit_on_disconnect(c, FALSE);
  return std::shared_ptr<Connection>(new Connection(c));
}

Connection::~Connection() {
  stop_ = true;
  if (listener_.joinable()) listener_.join();
  dbus_connection_close(c_);
  dbus_connection_unref(c_);
}

bool Connection::connected() const { return dbus_connection_get_is_connected(c_) != FALSE; }

Message Connection::call(const Message& call, int timeout_ms, std::string* why) {
  if (!call) {
    if (why) *why = "out of memory";
    return {};
  }
  std::lock_guard l(mutex_);
  if (!connected()) {
    if (why) *why = "the bus is gone";
    return {};
  }
  DBusError fehler;
  dbus_error_init(&fehler);
  DBusMessage* antwort = dbus_connection_send_with_reply_and_block(c_, call.get(), timeout_ms, &fehler);
  if (antwort == nullptr) {
    if (why) *why = std::string(fehler.name ? fehler.name : "") + ": " + (fehler.message ? fehler.message : "");
    dbus_error_free(&fehler);
  }
  return Message(antwort);
}

bool Connection::send(const Message& message) {
  if (!message) return false;
  std::lock_guard l(mutex_);
  if (!connected()) return false;
  const bool ok = dbus_connection_send(c_, message.get(), nullptr) != FALSE;
  dbus_connection_flush(c_);
  // A bus that went away shows when the message could not be written.
  return ok && connected();
}

bool Connection::listen(const std::vector<std::string>& rules, std::function<void(DBusMessage*)> on_signal,
                        std::function<void()> on_lost) {
  if (listener_.joinable()) return false;
  for (const auto& regel : rules) {
    DBusError fehler;
    dbus_error_init(&fehler);
    dbus_bus_add_match(c_, regel.c_str(), &fehler);
    const bool schlecht = dbus_error_is_set(&fehler);
    dbus_error_free(&fehler);
    if (schlecht) return false;
  }
  on_signal_ = std::move(on_signal);
  on_lost_ = std::move(on_lost);
  listener_ = std::thread([this] {
    while (!stop_) {
      const bool verbunden = dbus_connection_read_write(c_, LAUSCH_MS) != FALSE;
      bool verloren = !verbunden;
      while (DBusMessage* m = dbus_connection_pop_message(c_)) {
        Message halt(m);
        if (dbus_message_is_signal(m, DBUS_INTERFACE_LOCAL, "Disconnected")) {
          verloren = true;
        } else if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_SIGNAL && on_signal_) {
          try {
            on_signal_(m);
          } catch (...) {
          }
        }
      }
      if (verloren) {
        if (on_lost_) {
          try {
            on_lost_();
          } catch (...) {
          }
        }
        return;
      }
    }
  });
  return true;
}

}  // namespace quorvel::platform::dbus
