// The bot program's stand-in. Its one argument is the "entry script": a JSON
// file naming how it behaves ("art") and where it writes what it saw
// ("protokoll", one JSON object a line: its environment first, then every
// request). It names its control port with "QUORVEL_BOT_BEREIT <port>" and
// serves /status, /channels, /events, /config, /join, /leave and /shutdown
// behind the bearer token of QUORVEL_CONTROL_TOKEN.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace {

std::mutex schreib;
std::string protokoll;

void merke(const nlohmann::json& zeile) {
  const std::lock_guard l(schreib);
  std::ofstream(protokoll, std::ios::app) << zeile.dump() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::ifstream ein(argv[1]);
  const auto plan = nlohmann::json::parse(ein, nullptr, false);
  if (!plan.is_object()) return 2;
  const std::string art = plan.value("art", "gut");
  protokoll = plan.value("protokoll", "/dev/null");
  nlohmann::json env = nlohmann::json::object();
  for (char** e = environ; e && *e; ++e) {
    const std::string s(*e);
    const auto gleich = s.find('=');
    if (gleich != std::string::npos) env[s.substr(0, gleich)] = s.substr(gleich + 1);
  }
  merke({{"env", env}});
  const char* t = std::getenv("QUORVEL_CONTROL_TOKEN");
  const std::string token = t ? t : "";

  if (art == "weg_vor_bereit") {
    std::cout << "Error: listen EADDRINUSE: address already in use 127.0.0.1:3000" << std::endl;
    return 1;
  }
  if (art == "stirbt") {
    std::cout << "kaputt" << std::endl;
    return 1;
  }
  if (art == "schweigt") {
    std::this_thread::sleep_for(std::chrono::hours(1));
    return 0;
  }

  // "spricht": before it is ready it hears and speaks once through the
  // engine facade, as the real bot does in a voice channel, and its event
  // stream carries what it heard and how long its answer's audio was.
  std::string gehoert = "hallo", antwort_bytes;
  if (art == "spricht") {
    const char* url = std::getenv("MORVANE_ENGINE_URL");
    const char* et = std::getenv("QUORVEL_ENGINE_TOKEN");
    httplib::Client engine(url ? url : "");
    engine.set_read_timeout(120, 0);
    const httplib::Headers kopf{{"Authorization", std::string("Bearer ") + (et ? et : "")}};
    std::string ton;
    for (int i = 0; i < 16000; ++i) {
      const auto v = static_cast<std::int16_t>((i / 18) % 2 ? 8000 : -8000);
      ton.push_back(static_cast<char>(v & 0xFF));
      ton.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
    auto stt = engine.Post("/stt?lang=de", kopf, ton, "application/octet-stream");
    auto tts = engine.Post("/tts", kopf, R"({"text":"Hallo Ana"})", "application/json");
    merke({{"stt", stt ? stt->status : -1}, {"stt_body", stt ? stt->body : ""},
           {"tts", tts ? tts->status : -1}, {"tts_riff", tts && tts->body.rfind("RIFF", 0) == 0}});
    if (!stt || stt->status != 200 || !tts || tts->status != 200) return 4;
    gehoert = nlohmann::json::parse(stt->body).value("text", "");
    antwort_bytes = std::to_string(tts->body.size());
  }

  httplib::Server s;
  std::atomic<int> abfragen{0};
  const auto erlaubt = [&](const httplib::Request& r, httplib::Response& a) {
    merke({{"methode", r.method}, {"pfad", r.path}, {"body", r.body},
           {"auth", r.get_header_value("Authorization") == "Bearer " + token}});
    if (r.get_header_value("Authorization") != "Bearer " + token) {
      a.status = 401;
      a.set_content(R"({"error":"Nicht erlaubt"})", "application/json");
      return false;
    }
    return true;
  };
  s.Get("/status", [&](const httplib::Request& r, httplib::Response& a) {
    if (!erlaubt(r, a)) return;
    const int n = ++abfragen;
    nlohmann::json st = {{"online", false}, {"error", nullptr}, {"loading", true}};
    if (art == "anmeldung") st = {{"online", false}, {"error", "Used disallowed intents"}, {"loading", false}};
    if (art == "online_eins") st = {{"online", 1}, {"error", nullptr}, {"loading", false}};
    if (art == "laedt_fehler") st = {{"online", n > 3}, {"error", n > 3 ? nlohmann::json() : nlohmann::json("noch nicht")}, {"loading", true}};
    if (art == "gut" || art == "spricht" || art == "zwei" || art == "ohne_zahl" || art == "config_nein") {
      st = {{"online", n > 1}, {"error", nullptr}, {"loading", n <= 1}};
    }
    a.set_content(st.dump(), "application/json");
  });
  s.Get("/channels", [&](const httplib::Request& r, httplib::Response& a) {
    if (erlaubt(r, a)) a.set_content(R"({"guilds":[]})", "application/json");
  });
  s.Get("/events", [&](const httplib::Request& r, httplib::Response& a) {
    if (!erlaubt(r, a)) return;
    if (art == "spricht") {
      a.set_content("event: transcript\ndata: " + nlohmann::json{{"text", gehoert}, {"userName", "Ana"}}.dump() +
                        "\n\nevent: answer\ndata: " +
                        nlohmann::json{{"text", "Hallo Ana (" + antwort_bytes + " Bytes)"}}.dump() + "\n\n",
                    "text/event-stream");
      return;
    }
    a.set_content(
        "event: transcript\ndata: {\"text\":\"hallo\",\"userName\":\"Ana\"}\n\n"
        ": ein Kommentar\n\n"
        "event: answer\ndata: {\"text\":\"Mein Schluessel ist MTIzNDU2Nzg5MDEyMzQ1Njc4OTA.GabcDe.abcdefghijklmnopqrstuvwxyz012345\"}\n\n",
        "text/event-stream");
  });
  s.Put("/config", [&](const httplib::Request& r, httplib::Response& a) {
    if (!erlaubt(r, a)) return;
    if (art == "config_nein") {
      a.status = 400;
      a.set_content(R"({"error":"Das nehme ich nicht."})", "application/json");
      return;
    }
    a.set_content("{}", "application/json");
  });
  for (const char* pfad : {"/join", "/leave"}) {
    s.Post(pfad, [&](const httplib::Request& r, httplib::Response& a) {
      if (erlaubt(r, a)) a.set_content("{}", "application/json");
    });
  }
  s.Post("/shutdown", [&](const httplib::Request& r, httplib::Response& a) {
    if (!erlaubt(r, a)) return;
    a.set_content("{}", "application/json");
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::_Exit(0);
    }).detach();
  });
  const int port = s.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 3;
  if (art == "ohne_zahl") std::cout << "QUORVEL_BOT_BEREIT   bald" << std::endl;
  std::cout << "[morvane] QUORVEL_BOT_BEREIT " << port << std::endl;
  if (art == "zwei") std::cout << "QUORVEL_BOT_BEREIT 1" << std::endl;
  if (art == "bereit_und_weg") return 0;
  s.listen_after_bind();
  return 0;
}
