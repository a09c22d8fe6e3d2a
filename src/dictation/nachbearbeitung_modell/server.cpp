#include "dictation/nachbearbeitung_modell/server.h"

#include <algorithm>
#include <system_error>

#include "core/config_appdata.h"
#include "dictation/engines/dienste.h"
#include "dictation/engines/ladepruefung/ladepruefung.h"
#include "dictation/engines/whispercpp/job.h"
#include "dictation/engines/whispercpp/port.h"
#include "dictation/engines/whispercpp/programm.h"
#include "dictation/engines/whispercpp/protokoll.h"
#include "dictation/nachbearbeitung_modell/dateien.h"
#include "dictation/nachbearbeitung_modell/haeppchen.h"
#include "dictation/nachbearbeitung_modell/steckplatz.h"
#include "dictation/nachbearbeitung_modell/stufen.h"
#include "dictation/nachbearbeitung_modell/waisen.h"

namespace quorvel::nachbearbeitung_modell {

namespace fs = std::filesystem;

namespace {

Steckplatz<SpeicherQuellen>& speicher_quellen() {
  static Steckplatz<SpeicherQuellen> platz;
  return platz;
}

constexpr whispercpp::JobTexte JOB_TEXTE{"nachbearbeitung_modell",
                                         "der Server der Modellstufe stirbt bei einem Absturz von Quorvel nicht mit"};

int faeden_jetzt(int faeden) {
  if (faeden != 0) return faeden;
  try {
    const int n = engines::thread_count();
    return n > 0 ? n : 4;
  } catch (...) {
    return 4;
  }
}

}  // namespace

void setze_speicher_quellen(SpeicherQuellen quellen) { speicher_quellen().setze(std::move(quellen)); }

void _protokoll(const std::string& zeile) noexcept { whispercpp::protokoll(zeile); }

Server::Server(ServerWerte werte)
    : exe_(werte.exe.empty() ? server_exe_pfad() : werte.exe),
      modell_(werte.modell.empty() ? modell_pfad(STANDARD_MODELL) : werte.modell),
      port_(werte.port != 0 ? werte.port : sitzungs_port(SERVER_PORT_BASIS)),
      faeden_(werte.faeden),
      uhr_(werte.uhr ? werte.uhr : platform::system_clock()),
      beruehrt_(uhr_->seconds()) {}

Server::~Server() { stoppe(); }

bool Server::laeuft() const {
  const std::lock_guard lock(lock_);
  return bereit_ && proc_ && !proc_->exit_code();
}

std::optional<int> Server::pid() const {
  const std::lock_guard lock(lock_);
  return proc_ ? std::optional<int>(proc_->pid()) : std::nullopt;
}

std::string Server::schluessel() const {
  const std::lock_guard lock(lock_);
  return schluessel_;
}

void Server::pruefe_vorhanden() const {
  if (!liegt_vor(exe_)) throw NichtVorhanden("Der Rechenteil fuer die Nachbesserung liegt nicht auf diesem Rechner.");
  if (!liegt_vor(modell_)) {
    throw NichtVorhanden("Das Sprachmodell fuer die Nachbesserung liegt nicht auf diesem Rechner.");
  }
}

void Server::pruefe_speicher(double noetig_gb) {
  const SpeicherQuellen q = speicher_quellen().lies();
  std::optional<double> frei;
  try {
    if (q.phys_frei_gb) frei = q.phys_frei_gb();
  } catch (...) {
  }
  if (!frei) return;
  try {
    if (q.commit_frei_gb) {
      if (const auto commit = q.commit_frei_gb()) frei = std::min(*frei, *commit);
    }
  } catch (...) {
  }
  if (*frei < noetig_gb) {
    throw ZuWenigSpeicher("Fuer die Nachbesserung ist gerade zu wenig Arbeitsspeicher frei (" + _komma(*frei) +
                          " GB von " + _komma(noetig_gb) + " GB). Quorvel hat den Text darum ohne sie eingefuegt.");
  }
}

bool Server::port_belegt(int port) const { return whispercpp::port_erreichbar("127.0.0.1", port); }

std::vector<std::string> Server::befehlszeile() const {
  return {exe_.string(), "-m",  modell_.string(), "--host", "127.0.0.1", "--port", std::to_string(port_.load()),
          "-t",          std::to_string(faeden_jetzt(faeden_)), "-c", "2048", "--no-webui"};
}

void Server::starte() {
  const std::lock_guard lock(lock_);
  if (bereit_ && proc_ && !proc_->exit_code()) return;
  pruefe_vorhanden();
  pruefe_speicher();
  const int alt = port_.load();
  if (port_belegt(alt)) {
    const auto neu = whispercpp::sitzungs_ausweichport("127.0.0.1", SERVER_PORT_BASIS);
    if (!neu) {
      _protokoll("nachbearbeitung_modell: Port " + std::to_string(alt) +
                 " ist belegt, im eigenen Sitzungsfenster ist kein freier Ausweichport");
      throw StartFehler("[nachbearbeitung] no free port");
    }
    port_ = *neu;
    _protokoll("nachbearbeitung_modell: Port " + std::to_string(alt) + " gehoert einem fremden Dienst, weiche auf " +
               std::to_string(*neu) + " aus (eigenes Sitzungsfenster)");
  }
  starte_prozess();
}

void Server::starte_prozess() {
  log_.reset();
  auto log = platform::AppendFile::open(config::appdata_dir() / "nachbearbeitung.log");
  if (!log.ok()) throw std::system_error(std::make_error_code(std::errc::io_error), log.error_text);
  log_ = log.value;
  const auto befehl = befehlszeile();
  platform::ChildRequest anfrage;
  anfrage.program = exe_;
  anfrage.arguments.assign(befehl.begin() + 1, befehl.end());
  anfrage.working_folder = exe_.has_parent_path() ? exe_.parent_path() : fs::path(".");
  anfrage.output = log_;
  anfrage.die_with_parent = true;
  // The fixed command line is the server's whole configuration, but for
  // the key.
  anfrage.drop_environment = {"LLAMA_ARG_"};
  schluessel_ = whispercpp::geheimnis();
  anfrage.set_environment = {{SCHLUESSEL_VARIABLE, schluessel_}};
  ladepruefung::fehlermodus_still();
  auto kind = platform::start_child(anfrage);
  if (!kind.ok()) {
    log_.reset();
    throw NichtVorhanden(kind.error_text);
  }
  proc_ = kind.value;
  whispercpp::pid_datei_schreiben(_pid_datei(), proc_->pid());
  whispercpp::assign_to_kill_job(proc_->pid(), JOB_TEXTE);
  bereit_ = true;
  gesund_ = false;
  beruehrt_ = uhr_->seconds();
}

std::optional<std::int64_t> Server::kind_ende() const {
  const std::lock_guard lock(lock_);
  return proc_ ? proc_->exit_code() : std::nullopt;
}

bool Server::lauscht_selbst() const {
  const auto eigene = pid();
  return eigene && whispercpp::listener_pid(port_.load()) == *eigene;
}

void Server::stoppe() noexcept {
  const std::lock_guard lock(lock_);
  bereit_ = false;
  gesund_ = false;
  if (proc_) {
    // Asked first so it can let go of its port, then ended, so that a quick
    // restart finds the port free.
    try {
      proc_->terminate();
      if (!proc_->wait(std::chrono::seconds(2))) {
        proc_->kill();
        proc_->wait(std::chrono::seconds(2));
      }
    } catch (...) {
    }
    proc_.reset();
  }
  log_.reset();
  try {
    std::error_code fehler;
    fs::remove(_pid_datei(), fehler);
  } catch (...) {
  }
}

bool Server::pruefe_leerlauf(double minuten) {
  if (!laeuft() || minuten <= 0) return false;
  if (uhr_->seconds() - beruehrt_.load() < minuten * 60.0) return false;
  stoppe();
  return true;
}

}  // namespace quorvel::nachbearbeitung_modell
