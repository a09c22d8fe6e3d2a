// quorvel_ton_spieler NAME [antwortet|haengt|fehler]
// Plays a quiet tone as the stream of program NAME and answers on the
// session bus as org.mpris.MediaPlayer2.NAME: PlaybackStatus, CanPause,
// Pause and Play. "haengt" never answers a pause, "fehler" answers it with
// an error. Runs until it is killed.
#include <dbus/dbus.h>
#include <pulse/simple.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

void spielen(std::string name) {
  const pa_sample_spec art{PA_SAMPLE_S16LE, 8000, 1};
  int fehler = 0;
  pa_simple* s = pa_simple_new(nullptr, name.c_str(), PA_STREAM_PLAYBACK, nullptr, "Ton", &art, nullptr, nullptr, &fehler);
  if (s == nullptr) {
    std::fprintf(stderr, "ton_spieler: no sound server\n");
    std::_Exit(3);
  }
  std::vector<std::int16_t> stueck(160);
  for (std::size_t i = 0; i < stueck.size(); ++i) {
    stueck[i] = static_cast<std::int16_t>(800.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 8000.0));
  }
  while (pa_simple_write(s, stueck.data(), stueck.size() * sizeof(std::int16_t), &fehler) == 0) {
  }
  std::_Exit(4);
}

void variante(DBusMessage* antwort, const char* typ, const void* wert) {
  DBusMessageIter it;
  DBusMessageIter innen;
  dbus_message_iter_init_append(antwort, &it);
  dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, typ, &innen);
  dbus_message_iter_append_basic(&innen, typ[0], wert);
  dbus_message_iter_close_container(&it, &innen);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string name = argv[1];
  const std::string verhalten = argc > 2 ? argv[2] : "antwortet";
  std::thread(spielen, name).detach();

  DBusError fehler;
  dbus_error_init(&fehler);
  DBusConnection* c = dbus_bus_get(DBUS_BUS_SESSION, &fehler);
  if (c == nullptr) return 3;
  const std::string bus_name = "org.mpris.MediaPlayer2." + name;
  if (dbus_bus_request_name(c, bus_name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &fehler) !=
      DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    return 3;
  }
  std::string status = "Playing";
  std::vector<DBusMessage*> unbeantwortet;
  while (dbus_connection_read_write(c, -1)) {
    while (DBusMessage* m = dbus_connection_pop_message(c)) {
      DBusMessage* antwort = nullptr;
      if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get")) {
        const char* schnitt = nullptr;
        const char* was = nullptr;
        dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &schnitt, DBUS_TYPE_STRING, &was, DBUS_TYPE_INVALID);
        if (was != nullptr && std::strcmp(was, "PlaybackStatus") == 0) {
          antwort = dbus_message_new_method_return(m);
          const char* text = status.c_str();
          variante(antwort, DBUS_TYPE_STRING_AS_STRING, &text);
        } else if (was != nullptr && std::strcmp(was, "CanPause") == 0) {
          antwort = dbus_message_new_method_return(m);
          const dbus_bool_t ja = TRUE;
          variante(antwort, DBUS_TYPE_BOOLEAN_AS_STRING, &ja);
        } else {
          antwort = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_PROPERTY, "unknown property");
        }
      } else if (dbus_message_is_method_call(m, "org.mpris.MediaPlayer2.Player", "Pause")) {
        if (verhalten == "haengt") {
          unbeantwortet.push_back(dbus_message_ref(m));
        } else if (verhalten == "fehler") {
          antwort = dbus_message_new_error(m, DBUS_ERROR_FAILED, "cannot pause");
        } else {
          status = "Paused";
          antwort = dbus_message_new_method_return(m);
        }
      } else if (dbus_message_is_method_call(m, "org.mpris.MediaPlayer2.Player", "Play")) {
        status = "Playing";
        antwort = dbus_message_new_method_return(m);
      } else if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
        antwort = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "unknown method");
      }
      if (antwort != nullptr) {
        dbus_connection_send(c, antwort, nullptr);
        dbus_message_unref(antwort);
      }
      dbus_message_unref(m);
    }
  }
  return 0;
}
