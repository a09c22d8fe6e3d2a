#include "notes/sprachnotizen/erkennung/whisper_server.h"

#include "core/file_ops.h"
#include "core/http_client.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/zufall.h"
#include "dictation/engines/whispercpp/job.h"
#include "dictation/engines/whispercpp/port.h"
#include "dictation/engines/whispercpp/server_log.h"
#include "notes/sprachnotizen/wav.h"
#include "platform/child_process.h"
#include "platform/tcp.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>

namespace quorvel::sprachnotizen::erkennung {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto PROBE_FRIST = 300ms;
constexpr auto PAUSE = 50ms;
constexpr auto KILL_WARTEN = 10s;
constexpr auto TOD_SICHTBAR = 500ms;
constexpr std::int64_t SCHLUSS_BYTES = 2000;
constexpr std::size_t SCHLUSS_ZEILEN = 3;

double monoton_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool ist_datei(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

std::int64_t groesse_oder_0(const fs::path& p) {
  std::error_code ec;
  const auto n = fs::file_size(p, ec);
  return ec ? 0 : static_cast<std::int64_t>(n);
}

}  // namespace

int threads_fuer(unsigned anzahl) {
  if (anzahl == 0) anzahl = 4;
  return std::clamp(static_cast<int>(anzahl / 2), 1, 8);
}

WhisperServer::WhisperServer(fs::path exe, fs::path modell, ServerOptionen o)
    : exe_(std::move(exe)),
      modell_(std::move(modell)),
      name_(std::move(o.name)),
      protokoll_(o.protokoll && !o.protokoll->empty() ? o.protokoll : std::nullopt),
      sprache_(o.sprache.empty() ? "de" : std::move(o.sprache)),
      threads_(o.threads > 0 ? o.threads : threads_fuer(std::thread::hardware_concurrency())),
      start_frist_s_(o.start_frist_s),
      genutzt_(monoton_s()) {
  arbeitsordner_ = o.arbeitsordner && !o.arbeitsordner->empty() ? *o.arbeitsordner : exe_.parent_path();
}

WhisperServer::~WhisperServer() {
  // No child may outlive its owner, whatever the owner forgot.
  stoppen();
}

std::vector<std::string> WhisperServer::argumente(int port, const std::string& praefix) const {
  return {exe_.string(), "-m", modell_.string(), "--host", "127.0.0.1", "--port", std::to_string(port), "-l",
          sprache_, "-t", std::to_string(threads_), "--split-on-word", "--request-path", praefix};
}

std::optional<std::string> WhisperServer::dateien_fehlen() const {
  if (!ist_datei(exe_)) return "whisper-server fehlt: " + exe_.string();
  if (!ist_datei(modell_)) return "Modell fehlt: " + modell_.string();
  return std::nullopt;
}

bool WhisperServer::laeuft() const {
  std::lock_guard lock(zustand_lock_);
  return proc_ && !proc_->exit_code();
}

std::optional<int> WhisperServer::pid() const {
  std::lock_guard lock(zustand_lock_);
  if (proc_ && !proc_->exit_code()) return proc_->pid();
  return std::nullopt;
}

std::optional<std::string> WhisperServer::laufende_basis() const {
  std::lock_guard lock(zustand_lock_);
  if (proc_ && !proc_->exit_code()) return basis_;
  return std::nullopt;
}

bool WhisperServer::gestoppt_seit(std::uint64_t marke) const {
  std::lock_guard lock(zustand_lock_);
  return stopp_zaehler_ != marke;
}

double WhisperServer::starten() { return bereit().second; }

std::pair<std::string, double> WhisperServer::bereit() {
  if (auto basis = laufende_basis()) return {*basis, 0.0};
  std::lock_guard start(start_lock_);
  if (auto basis = laufende_basis()) return {*basis, 0.0};
  std::shared_ptr<platform::Child> alt;
  std::uint64_t marke = 0;
  {
    std::lock_guard lock(zustand_lock_);
    alt = std::exchange(proc_, nullptr);
    basis_.reset();
    marke = stopp_zaehler_;
  }
  if (alt) beenden(alt);
  startet_ = true;
  Gestartet neu;
  try {
    neu = starte_prozess(marke);
  } catch (...) {
    startet_ = false;
    throw;
  }
  startet_ = false;
  bool abgebrochen = false;
  {
    std::lock_guard lock(zustand_lock_);
    abgebrochen = stopp_zaehler_ != marke;
    if (!abgebrochen) {
      proc_ = neu.kind;
      basis_ = neu.basis;
    }
  }
  if (abgebrochen) {
    beenden(neu.kind);
    throw ErkennungFehler("Start abgebrochen");
  }
  return {neu.basis, neu.dauer_s};
}

WhisperServer::Gestartet WhisperServer::starte_prozess(std::uint64_t marke) {
  if (auto fehlt = dateien_fehlen()) throw ErkennungFehler(*fehlt);
  const auto port = platform::free_loopback_port();
  if (!port.ok()) throw std::system_error(std::make_error_code(std::errc::address_not_available), port.error_text);
  const std::string praefix = "/" + zufall::hex(16);

  std::shared_ptr<platform::AppendFile> log;
  std::int64_t log_start = 0;
  if (protokoll_) {
    std::error_code ec;
    fs::create_directories(protokoll_->parent_path(), ec);
    if (!ec) {
      // Old starts' output must not grow without end; what stays is older
      // than this start, so the tail below never shows it.
      whispercpp::server_log_begrenzen(*protokoll_);
      log_start = groesse_oder_0(*protokoll_);
      if (auto offen = platform::AppendFile::open(*protokoll_); offen.ok()) log = offen.value;
    }
  }

  const double t0 = monoton_s();
  platform::ChildRequest anfrage;
  anfrage.program = exe_;
  anfrage.arguments = argumente(port.value, praefix);
  anfrage.arguments.erase(anfrage.arguments.begin());
  anfrage.working_folder = arbeitsordner_;
  anfrage.output = log;
  anfrage.input_null = true;
  anfrage.above_normal_priority = true;
  anfrage.die_with_parent = true;
  auto kind = platform::start_child(anfrage);
  log.reset();
  if (!kind.ok()) {
    throw ErkennungFehler(exe_.string() + " lässt sich nicht starten: " + kind.error_text,
                          std::make_exception_ptr(std::system_error(
                              std::error_code(static_cast<int>(kind.last_error), std::system_category()),
                              kind.error_text)));
  }
  const std::shared_ptr<platform::Child> child = kind.value;
  whispercpp::assign_to_kill_job(child->pid());

  const std::string basis = "http://127.0.0.1:" + std::to_string(port.value) + praefix;
  const double ende = t0 + start_frist_s_;
  for (;;) {
    if (gestoppt_seit(marke)) {
      beenden(child);
      throw ErkennungFehler("Start abgebrochen");
    }
    // Between choosing the port and the child binding it, someone else may
    // take it: an open port counts only when our child is its listener.
    if (platform::port_reachable("127.0.0.1", port.value, PROBE_FRIST) &&
        whispercpp::listener_ist_unserer(child->pid(), port.value)) {
      return {child, basis, monoton_s() - t0};
    }
    if (const auto code = child->exit_code()) {
      throw ErkennungFehler("whisper-server beendete sich beim Start (Exit-Code " + std::to_string(*code) + ")" +
                            protokoll_schluss(log_start));
    }
    if (monoton_s() >= ende) {
      beenden(child);
      throw ErkennungFehler("whisper-server nicht rechtzeitig bereit" + protokoll_schluss(log_start));
    }
    std::this_thread::sleep_for(PAUSE);
  }
}

std::string WhisperServer::protokoll_schluss(std::int64_t ab) const {
  if (!protokoll_) return {};
  std::ifstream in(*protokoll_, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  const std::int64_t groesse = in.tellg();
  if (groesse < 0) return {};
  const std::int64_t von = std::max(ab, groesse - SCHLUSS_BYTES);
  if (von >= groesse) return {};
  in.seekg(von);
  std::string bytes(static_cast<std::size_t>(groesse - von), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  std::vector<std::string> zeilen;
  for (const std::string& z : text::zeilen(bytes)) {
    std::string t = text::to_utf8(text::strip(text::from_utf8(z)));
    if (!t.empty()) zeilen.push_back(std::move(t));
  }
  if (zeilen.empty()) return {};
  std::string aus = " · Server: ";
  const std::size_t erste = zeilen.size() > SCHLUSS_ZEILEN ? zeilen.size() - SCHLUSS_ZEILEN : 0;
  for (std::size_t i = erste; i < zeilen.size(); ++i) {
    if (i > erste) aus += " | ";
    aus += zeilen[i];
  }
  return aus;
}

void WhisperServer::beenden(const std::shared_ptr<platform::Child>& kind) {
  if (!kind) return;
  try {
    if (!kind->exit_code()) kind->kill();
    kind->wait(std::chrono::duration_cast<std::chrono::milliseconds>(KILL_WARTEN));
  } catch (...) {
  }
}

void WhisperServer::stoppen() {
  std::shared_ptr<platform::Child> kind;
  {
    std::lock_guard lock(zustand_lock_);
    ++stopp_zaehler_;
    kind = std::exchange(proc_, nullptr);
    basis_.reset();
  }
  beenden(kind);
}

Erkennung WhisperServer::transkribieren(std::span<const float> audio, const std::string& sprache) {
  genutzt_ = monoton_s();
  if (audio.size() < MIN_SAMPLES) return {};
  const std::string basis = bereit().first;
  const std::vector<std::pair<std::string, std::string>> felder{
      {"response_format", "verbose_json"},
      {"no_language_probabilities", "true"},
      {"language", sprache.empty() ? sprache_ : sprache},
      {"temperature", "0.00"},
      {"temperature_inc", "0.20"},
      {"beam_size", "5"},
      {"split_on_word", "true"},
  };
  auto [typ, body] = multipart(felder, "audio.wav", wav::wav_bytes(audio));
  http::Anfrage anfrage;
  anfrage.methode = "POST";
  anfrage.url = basis + "/inference";
  anfrage.kopf = {{"Content-Type", typ}};
  anfrage.body = std::move(body);
  anfrage.frist_s = ANFRAGE_GRUND_S + 1.5 * wav::dauer_s(audio);
  anfrage.gesamt_s = std::nullopt;
  http::Antwort antwort;
  try {
    antwort = http::senden(anfrage);
  } catch (const std::exception& e) {
    genutzt_ = monoton_s();
    // A dead server is cleared so the next use starts a new one; a living
    // one (merely slow) is left alone. A server that dies mid-request drops
    // the connection a moment before its end can be seen, so give it that
    // moment before judging.
    std::shared_ptr<platform::Child> kind;
    {
      std::lock_guard lock(zustand_lock_);
      kind = proc_;
    }
    if (!kind || kind->wait(TOD_SICHTBAR)) stoppen();
    throw ErkennungFehler(std::string("whisper-server nicht erreichbar: ") + e.what(), std::current_exception());
  }
  genutzt_ = monoton_s();
  if (antwort.status < 200 || antwort.status > 299) {
    throw ErkennungFehler("whisper-server: HTTP " + std::to_string(antwort.status));
  }
  return verbose_json_lesen(antwort.body);
}

void WhisperServer::aufwaermen() {
  starten();
  try {
    transkribieren(wav::Audio(wav::ABTASTRATE, 0.0f), {});
  } catch (const ErkennungFehler&) {
  }
}

}  // namespace quorvel::sprachnotizen::erkennung
