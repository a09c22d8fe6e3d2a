// A stand-in for whisper-server and llama-server in tests: the same command
// line, the same endpoints, and on demand the faults a real server will not
// produce when asked (slow start, an exit code at start, death in the middle
// of a request, HTTP 500, an error body, a body that is not JSON, a dropped
// connection with the port closed for a while, an answer that never comes).
//
// The request path comes from WHISPER_ARG_REQUEST_PATH, as the real server's
// does; a --request-path on the command line wins.
// It reads fake.json beside the path it was started as:
//   start_ms       wait before listening
//   exit_code      end with this code instead of listening
//   stderr         text written to standard error at start
//   health_503_ms  /health answers 503 this long after start, then 200
//   ablauf         behaviour per recognition request, counted across runs in
//                  the file "zaehler" (the last one repeats): "ok", "500",
//                  "error_body", "text", "die", "die_fremd", "reset", "hang",
//                  "lang" (60 words); "die_fremd" leaves a copy holding the
//                  listening socket that lives as long as the program that
//                  started the server
//   pause_ms       how long "reset" keeps the port closed
//   hang_ms        how long "hang" waits before answering
//   text, language, segments   what "ok" answers
//   content    what a completion step "ok" answers; a list is taken in turn
//              (its last entry repeats)
// Completion steps (POST /completion, as llama-server): "ok", "500", "503"
// (still loading), "text" (no JSON), "liste", "ohne_content", "content_zahl",
// "die", "reset", "hang".
// Every recognition request appends its form fields to anfragen.jsonl, every
// completion request its JSON body.
// Given a key (--api-key, else LLAMA_API_KEY from the environment), it
// answers every request but /health with 401 unless it carries
// "Authorization: Bearer <key>", as llama-server does.

#include <fcntl.h>
#include <httplib.h>
#include <linux/close_range.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path ordner;
pid_t starter = 0;  // the program that started this server
json verhalten;
std::atomic<bool> pausieren{false};
auto gestartet = std::chrono::steady_clock::now();

// Requests run on several threads: one at a time, and the new count is
// renamed into place so no reader ever sees a half-written file.
int zaehler_weiter() {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  int n = 0;
  std::ifstream(ordner / "zaehler") >> n;
  std::ofstream(ordner / "zaehler.neu", std::ios::trunc) << n + 1;
  fs::rename(ordner / "zaehler.neu", ordner / "zaehler");
  return n;
}

std::string schritt() {
  const json ablauf = verhalten.value("ablauf", json::array({"ok"}));
  int n = zaehler_weiter();
  return ablauf.at(std::min<std::size_t>(static_cast<std::size_t>(n), ablauf.size() - 1)).get<std::string>();
}

void aufzeichnen(const httplib::Request& req) {
  json felder = json::object();
  for (const auto& [name, teil] : req.files) {
    felder[name] = teil.filename.empty() ? json(teil.content) : json(teil.content.size());
  }
  felder["_pfad"] = req.path;
  std::ofstream(ordner / "anfragen.jsonl", std::ios::app) << felder.dump() << "\n";
}

// Drops the client's connection without an answer.
void verbindung_kappen(int port) {
  for (const auto& eintrag : fs::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(eintrag.path().filename().string());
    sockaddr_storage adresse{};
    socklen_t laenge = sizeof adresse;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0) continue;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&adresse);
    if (adresse.ss_family == AF_INET && ntohs(v4->sin_port) == port) {
      linger hart{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hart, sizeof hart);
      ::shutdown(fd, SHUT_RDWR);
    }
  }
}

int lauschender_socket() {
  for (const auto& eintrag : fs::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(eintrag.path().filename().string());
    int lauscht = 0;
    socklen_t laenge = sizeof lauscht;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &lauscht, &laenge) == 0 && lauscht) return fd;
  }
  return -1;
}

// Dies, but a copy keeps the listening socket: a foreign program on the port
// of the dead server. The copy is made while other threads may hold locks
// that it would inherit held, so it makes bare system calls only. It becomes
// a child of our starter, not of us, with the parent-death signal: it ends
// when the thread that started the server ends (the test's long-lived
// starter thread), so it cannot outlive the test. The server dies only once
// the copy is bound so: whoever sees the server's exit code can rely on it.
[[noreturn]] void sterben_mit_fremder_kopie() {
  const int lauscher = lauschender_socket();
  int gebunden[2];
  if (::pipe2(gebunden, O_CLOEXEC) != 0) ::_exit(4);
  if (::syscall(SYS_clone, CLONE_PARENT, nullptr, nullptr, nullptr, nullptr) == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != starter) ::_exit(0);
    const char ja = 1;
    [[maybe_unused]] auto n = ::write(gebunden[1], &ja, 1);
    // Only the listener stays: the clients' connections end with the server.
    if (lauscher > 0) ::syscall(SYS_close_range, 0U, static_cast<unsigned>(lauscher - 1), 0U);
    ::syscall(SYS_close_range, static_cast<unsigned>(lauscher + 1), ~0U, 0U);
    while (true) ::pause();
  }
  ::close(gebunden[1]);
  char ja = 0;
  while (::read(gebunden[0], &ja, 1) < 0 && errno == EINTR) {
  }
  ::_exit(3);
}

// The faults every endpoint shares; false when the request gets no answer.
bool gemeinsamer_schritt(httplib::Server& svr, const httplib::Request& req, const std::string& s) {
  if (s == "die") ::_exit(3);
  if (s == "die_fremd") sterben_mit_fremder_kopie();
  if (s == "reset") {
    verbindung_kappen(req.remote_port);
    pausieren = true;
    svr.stop();
    return false;
  }
  if (s == "hang") std::this_thread::sleep_for(std::chrono::milliseconds(verhalten.value("hang_ms", 60000)));
  return true;
}

void erkennen(httplib::Server& svr, const httplib::Request& req, httplib::Response& res) {
  aufzeichnen(req);
  const std::string s = schritt();
  if (!gemeinsamer_schritt(svr, req, s)) return;
  if (s == "500") {
    res.status = 500;
    res.set_content("{\"error\": \"internal\"}", "application/json");
  } else if (s == "error_body") {
    res.set_content("{\"error\": \"failed to read audio\"}", "application/json");
  } else if (s == "lang") {
    std::string viele;
    for (int i = 0; i < 60; ++i) viele += "immer ";
    res.set_content(json{{"text", viele}, {"language", "de"}}.dump(), "application/json");
  } else if (s == "text") {
    res.set_content("  kein JSON, nur Text  ", "text/plain");
  } else {
    json antwort{{"text", verhalten.contains("text") ? verhalten["text"] : json(" hallo welt ")},
                 {"language", verhalten.value("language", "german")}};
    if (verhalten.contains("segments")) antwort["segments"] = verhalten["segments"];
    res.set_content(antwort.dump(), "application/json");
  }
}

void vervollstaendigen(httplib::Server& svr, const httplib::Request& req, httplib::Response& res) {
  static std::atomic<std::size_t> beantwortet{0};
  std::ofstream(ordner / "anfragen.jsonl", std::ios::app)
      << json{{"_pfad", req.path}, {"body", json::parse(req.body, nullptr, false)}}.dump() << "\n";
  const std::string s = schritt();
  if (!gemeinsamer_schritt(svr, req, s)) return;
  if (s == "500" || s == "503") {
    res.status = std::stoi(s);
    res.set_content(s == "503" ? R"({"error": {"code": 503, "message": "Loading model"}})" : R"({"error": "internal"})",
                    "application/json");
  } else if (s == "text") {
    res.set_content("kein JSON", "text/plain");
  } else if (s == "liste") {
    res.set_content(R"(["content"])", "application/json");
  } else if (s == "ohne_content") {
    res.set_content(R"({"tokens_predicted": 3})", "application/json");
  } else if (s == "content_zahl") {
    res.set_content(R"({"content": 5})", "application/json");
  } else {
    json inhalt = verhalten.value("content", json(""));
    if (inhalt.is_array()) {
      const std::size_t n = beantwortet++;
      inhalt = inhalt.empty() ? json("") : inhalt.at(std::min(n, inhalt.size() - 1));
    }
    res.set_content(json{{"content", inhalt}, {"stop", true}}.dump(), "application/json");
  }
}

}  // namespace

int main(int argc, char** argv) {
  ordner = fs::path(argv[0]).parent_path();
  starter = ::getppid();
  std::ifstream in(ordner / "fake.json");
  verhalten = in ? json::parse(in, nullptr, false) : json::object();
  if (!verhalten.is_object()) verhalten = json::object();
  std::string host = "127.0.0.1", pfad, schluessel;
  int port = 0;
  // As the real server: the request path from the environment, unless the
  // command line names one.
  if (const char* aus_umgebung = std::getenv("WHISPER_ARG_REQUEST_PATH")) pfad = aus_umgebung;
  for (int i = 1; i + 1 < argc; ++i) {
    std::string a = argv[i];
    if (a == "--host") host = argv[++i];
    else if (a == "--port") port = std::stoi(argv[++i]);
    else if (a == "--request-path") pfad = argv[++i];
    else if (a == "--api-key") schluessel = argv[++i];
  }
  if (const char* aus_umgebung = std::getenv("LLAMA_API_KEY"); schluessel.empty() && aus_umgebung != nullptr) {
    schluessel = aus_umgebung;
  }
  std::cerr << verhalten.value("stderr", "") << std::flush;
  std::this_thread::sleep_for(std::chrono::milliseconds(verhalten.value("start_ms", 0)));
  if (verhalten.contains("exit_code")) return verhalten["exit_code"].get<int>();
  while (true) {
    httplib::Server svr;
    svr.set_pre_routing_handler([&](const httplib::Request& q, httplib::Response& r) {
      if (schluessel.empty() || q.path == "/health" || q.get_header_value("Authorization") == "Bearer " + schluessel) {
        return httplib::Server::HandlerResponse::Unhandled;
      }
      r.status = 401;
      r.set_content("{\"error\": \"Invalid API Key\"}", "application/json");
      return httplib::Server::HandlerResponse::Handled;
    });
    svr.Post(pfad + "/inference", [&](const httplib::Request& q, httplib::Response& r) { erkennen(svr, q, r); });
    svr.Post("/v1/audio/transcriptions", [&](const httplib::Request& q, httplib::Response& r) { erkennen(svr, q, r); });
    svr.Post("/completion", [&](const httplib::Request& q, httplib::Response& r) { vervollstaendigen(svr, q, r); });
    svr.Get("/health", [](const httplib::Request&, httplib::Response& r) {
      auto seit = std::chrono::steady_clock::now() - gestartet;
      bool bereit = seit >= std::chrono::milliseconds(verhalten.value("health_503_ms", 0));
      r.status = bereit ? 200 : 503;
      r.set_content(bereit ? "{\"status\":\"ok\"}" : "{\"status\":\"loading\"}", "application/json");
    });
    if (!svr.listen(host.c_str(), port)) return 2;
    if (!pausieren.exchange(false)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(verhalten.value("pause_ms", 500)));
  }
}
