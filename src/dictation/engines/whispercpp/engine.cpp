#include "dictation/engines/whispercpp/engine.h"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/http_client.h"
#include "core/schreibsperre.h"
#include "dictation/engines/dienste.h"
#include "dictation/engines/fehlerart.h"
#include "dictation/engines/ladepruefung/ladepruefung.h"
#include "dictation/engines/whispercpp/job.h"
#include "dictation/engines/whispercpp/ordner_vertrauen.h"
#include "dictation/engines/whispercpp/port.h"
#include "dictation/engines/whispercpp/programm.h"
#include "dictation/engines/whispercpp/protokoll.h"
#include "dictation/engines/whispercpp/server_log.h"

namespace quorvel::whispercpp {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int threads_aus(std::optional<int> threads) {
  if (threads && *threads != 0) return *threads;
  try {
    return engines::thread_count();
  } catch (...) {
    return 4;
  }
}

std::string hex8(std::int64_t code) { return fmt::format("{:08X}", static_cast<std::uint32_t>(code & 0xFFFFFFFF)); }

std::chrono::milliseconds ms(double sekunden) {
  return std::chrono::milliseconds(static_cast<long long>(sekunden * 1000.0));
}

}  // namespace

double zeitgrenze(double audio_s) noexcept {
  double s = std::isnan(audio_s) ? 0.0 : std::max(0.0, audio_s);
  return std::min(ZEIT_MAX_S, ZEIT_GRUND_S + ZEIT_JE_AUDIO_S * s);
}

WhisperCppEngine::WhisperCppEngine(Optionen o, Zeiten zeiten)
    : exe_(std::move(o.exe)),
      model_(std::move(o.model)),
      language_(std::move(o.language)),
      require_own_server_(o.require_own_server),
      threads_(threads_aus(o.threads)),
      host_(std::move(o.host)),
      port_(o.port != 0 ? o.port : sitzungs_port()),
      pfad_(geheimer_pfad()),
      beam_size_(o.beam_size != 0 ? o.beam_size : 5),
      audio_ctx_turbo_(o.audio_ctx_turbo),
      model_name_("whisper.cpp (GPU): " + fs::path(model_).filename().string()),
      pid_datei_(o.pid_datei),
      zeiten_(std::move(zeiten)) {}

WhisperCppEngine::~WhisperCppEngine() { stop(); }

std::string WhisperCppEngine::inference_url() const { return whispercpp::inference_url(host_, port_.load(), pfad_); }

std::optional<std::string> WhisperCppEngine::model_name() const {
  std::lock_guard lock(dateien_mutex_);
  return model_name_;
}

std::string WhisperCppEngine::exe() const {
  std::lock_guard lock(dateien_mutex_);
  return exe_;
}

std::string WhisperCppEngine::model() const {
  std::lock_guard lock(dateien_mutex_);
  return model_;
}

bool WhisperCppEngine::vor_dem_start(const std::function<void()>& aendern) {
  std::unique_lock start(lock_, std::try_to_lock);
  if (!start.owns_lock() || ready_.load()) return false;
  std::lock_guard lock(dateien_mutex_);
  aendern();
  return true;
}

bool WhisperCppEngine::set_exe(std::string exe) {
  return vor_dem_start([&] { exe_ = std::move(exe); });
}

bool WhisperCppEngine::set_model(std::string model) {
  return vor_dem_start([&] {
    model_ = std::move(model);
    model_name_ = "whisper.cpp (GPU): " + fs::path(model_).filename().string();
  });
}

std::vector<std::string> WhisperCppEngine::befehlszeile() const {
  std::lock_guard lock(dateien_mutex_);
  return whispercpp::befehlszeile({exe_, model_, host_, port_.load(), language_, threads_});
}

std::shared_ptr<platform::Child> WhisperCppEngine::kind_prozess() const {
  std::lock_guard lock(proc_mutex_);
  return proc_;
}

void WhisperCppEngine::proc_setzen(std::shared_ptr<platform::Child> kind) {
  std::lock_guard lock(proc_mutex_);
  proc_ = std::move(kind);
}

std::string WhisperCppEngine::letzter_code() const {
  std::lock_guard lock(code_mutex_);
  return letzter_code_;
}

void WhisperCppEngine::letzter_code_loeschen() {
  std::lock_guard lock(code_mutex_);
  letzter_code_.clear();
}

bool WhisperCppEngine::port_open() const { return port_erreichbar(host_, port_.load()); }

bool WhisperCppEngine::laedt_noch() const {
  try {
    const auto antwort = http::get("http://" + host_ + ":" + std::to_string(port_.load()) + pfad_ + "/health", 2.0);
    return antwort.status == 503;
  } catch (...) {
    // A server that does not answer here is judged by its inference answer.
    return false;
  }
}

bool WhisperCppEngine::listener_ist_unserer() const {
  auto kind = kind_prozess();
  return whispercpp::listener_ist_unserer(kind ? std::optional<int>(kind->pid()) : std::nullopt, port_.load());
}

void WhisperCppEngine::ensure_loaded() {
  if (ready_.load()) return;
  std::unique_lock lock(lock_);
  if (ready_.load()) return;
  starten_und_warten();
}

void WhisperCppEngine::start_pruefen_abbruch(std::uint64_t gen) {
  if (abbruch_.load() == gen) return;
  aufraeumen_unter_lock();
  throw std::runtime_error(ladepruefung::text_de_en("Die Spracherkennung wurde beendet, bevor sie bereit war.",
                                                    "Speech recognition was stopped before it was ready."));
}

void WhisperCppEngine::starten_und_warten() {
  const std::uint64_t gen = abbruch_.load();
  if (!kind_prozess() && port_open()) {
    auto ausweich = sitzungs_ausweichport(host_);
    if (!ausweich) throw std::runtime_error("Kein freier Port für die Spracherkennung");
    port_.store(*ausweich);
    start_server();
  } else if (!port_open()) {
    start_server();
  }
  start_pruefen_abbruch(gen);
  double limit = load_timeout_.load();
  const auto frist = Clock::now() + ms(limit >= 0.0 ? limit : 180.0);
  while (Clock::now() < frist) {
    auto kind = kind_prozess();
    if (port_open() && (!kind || listener_ist_unserer()) && !laedt_noch()) {
      ready_.store(true);
      return;
    }
    if (kind && kind->exit_code()) startfehler_werfen(*kind);
    std::unique_lock warten(wecker_mutex_);
    wecker_.wait_for(warten, ms(zeiten_.bereit_takt_s), [&] { return abbruch_.load() != gen; });
    warten.unlock();
    start_pruefen_abbruch(gen);
  }
  zeit_abgelaufen();
}

void WhisperCppEngine::startfehler_werfen(platform::Child& kind) {
  const std::string ordner = fs::path(exe_).parent_path().string();
  const std::int64_t roh = kind.exit_code().value_or(0) & 0xFFFFFFFF;
  if (ist_vulkan_build(exe_)) {
    if (ist_ladercode(roh)) throw ladepruefung::VulkanUntauglich({"Ladecode 0x" + hex8(roh)}, ordner);
    if (ladepruefung::vulkan_abbruch_im_protokoll(protokoll_ende(server_log_pfad(), 8192, log_ab_))) {
      throw ladepruefung::VulkanUntauglich({"Abbruch im Vulkan-Teil, Code 0x" + hex8(roh)}, ordner, "vulkan_start");
    }
  }
  throw std::runtime_error(startfehler_text(roh));
}

void WhisperCppEngine::zeit_abgelaufen() {
  if (auto kind = kind_prozess(); kind && !kind->exit_code()) {
    try {
      kind->kill();
      kind->wait(ms(zeiten_.ende_warten_s));
    } catch (...) {
    }
    proc_setzen(nullptr);
    close_log();
    // Once the child has left _proc no stop would clear its record any more.
    if (pid_datei_) pid_datei_freigeben(pid_file(), kind->pid());
  }
  if (ist_vulkan_build(exe_)) {
    throw ladepruefung::VulkanUntauglich({"nicht rechtzeitig bereit"}, fs::path(exe_).parent_path().string(),
                                         "vulkan_start");
  }
  throw std::runtime_error(ladepruefung::text_de_en("Die Spracherkennung ist nicht rechtzeitig bereit.",
                                                    "Speech recognition did not get ready in time."));
}

void WhisperCppEngine::start_server() {
  engines::speicher_abwarten(model_, "hoermodell");
  close_log();
  const std::string ordner = fs::path(exe_).parent_path().string();
  if (auto grund = gemeinsamer_ordner_unsicher(ordner); !grund.empty()) {
    protokoll("whispercpp: gemeinsamer Engine-Ordner nicht vertrauenswürdig, Start abgelehnt: " + grund);
    throw std::runtime_error(ladepruefung::text_de_en(
        "Die gemeinsame Spracherkennung dieses PCs stammt von einem anderen Benutzer und wird aus "
        "Sicherheitsgründen nicht gestartet.",
        "The shared speech recognition on this PC was set up by another user and is not started for security "
        "reasons."));
  }
  const fs::path log_pfad = server_log_pfad();
  server_log_begrenzen(log_pfad);
  std::error_code ec;
  auto groesse = fs::file_size(log_pfad, ec);
  log_ab_ = ec ? 0 : static_cast<std::int64_t>(groesse);
  schreibsperre::pruefen(log_pfad, "server log");
  auto log = platform::AppendFile::open(log_pfad);
  if (!log.ok()) throw std::system_error(std::make_error_code(std::errc::io_error), log.error_text);
  log_ = log.value;
  ladepruefung::fehlermodus_still();
  if (auto fehlt = ladepruefung::fehlende_funktionen(ordner); !fehlt.empty()) {
    close_log();
    throw ladepruefung::VulkanUntauglich(fehlt, ordner);
  }
  platform::ChildRequest anfrage{exe_, befehlszeile(), ordner, log_, false, true, true};
  anfrage.set_environment = umgebung(pfad_);
  auto kind = platform::start_child(anfrage);
  if (!kind.ok()) {
    close_log();
    throw engines::DateiFehlt(kind.error_text);
  }
  proc_setzen(kind.value);
  if (pid_datei_) pid_datei_schreiben(pid_file(), kind.value->pid());
  assign_to_kill_job(kind.value->pid());
}

void WhisperCppEngine::close_log() noexcept { log_.reset(); }

void WhisperCppEngine::stop(std::chrono::milliseconds budget) noexcept { stop_intern(true, budget); }

void WhisperCppEngine::stop_intern(bool abbrechen, std::chrono::milliseconds budget) noexcept {
  if (abbrechen) {
    {
      std::lock_guard w(wecker_mutex_);
      abbruch_.fetch_add(1);
    }
    wecker_.notify_all();
    // A child whose start is still being waited for ends now, not after the
    // readiness limit.
    if (auto kind = kind_prozess()) kind->kill();
  }
  std::unique_lock lock(lock_, std::defer_lock);
  bool gesperrt = abbrechen ? lock.try_lock_for(budget) : (lock.lock(), true);
  ready_.store(false);
  neustart_gen_.fetch_add(1);
  if (gesperrt) {
    aufraeumen_unter_lock();
  } else if (auto kind = kind_prozess(); kind && pid_datei_) {
    // The start still holds the lock; it finds the stop and cleans up itself.
    try {
      pid_datei_freigeben(pid_file(), kind->pid());
    } catch (...) {
    }
  }
}

void WhisperCppEngine::aufraeumen_unter_lock() noexcept {
  int pid = 0;
  if (auto kind = kind_prozess()) {
    pid = kind->pid();
    try {
      kind->kill();
    } catch (...) {
    }
    proc_setzen(nullptr);
  }
  close_log();
  if (pid_datei_ && pid != 0) {
    try {
      pid_datei_freigeben(pid_file(), pid);
    } catch (...) {
    }
  }
}

}  // namespace quorvel::whispercpp
