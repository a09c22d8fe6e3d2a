#include <pthread.h>

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/start/fehler.h"
#include "app/start/installer_haken.h"
#include "core/config_appdata.h"
#include "core/log_schwaerzen.h"
#include "core/paths.h"
#include "files/eingaenge/qt/menue_dienst.h"
#include "files/rechtsklick/explorer_menue.h"
#include "files/rechtsklick/explorer_paket.h"
#include "files/rechtsklick/menue_texte.h"
#include "update/autostart.h"

namespace quorvel::start::installer {
namespace {

// Set-up threads the hook gave up waiting for; they die with the process.
std::atomic<int> laufende_einrichtungen{0};

struct Lauf {
  std::mutex mutex;
  std::condition_variable fertig_cv;
  bool fertig = false;
};

void einrichten(const Rechtsklick& auftrag) {
  try {
    const auto befund = auftrag.nach_installation();
    if (befund && !befund->ok) {
      auftrag.protokoll(fmt::format("Rechtsklick-Eintrag bei {}: {}", auftrag.schalter, befund->zeile));
    }
  } catch (const std::exception& e) {
    auftrag.protokoll(fmt::format("Rechtsklick-Eintrag bei {} nicht eingerichtet ({}: {})", auftrag.schalter,
                                  art_von(e), log_schwaerzen::schwaerzen(e.what())));
  } catch (...) {
    auftrag.protokoll(fmt::format("Rechtsklick-Eintrag bei {} nicht eingerichtet (unknown: )", auftrag.schalter));
  }
}

namespace menue = rechtsklick::explorer_menue;

menue::Abgleich echter_abgleich() {
  // The Windows 11 package folder exists only beside the packaged program.
  rechtsklick::explorer_paket::orte_setzen(
      {.ordner = []() -> std::optional<std::filesystem::path> {
         if (!paths::is_frozen()) return std::nullopt;
         return rechtsklick::explorer_paket::ordner_fuer(autostart::eigene_exe());
       },
       .dll = []() -> std::optional<std::filesystem::path> {
         return autostart::eigene_exe().parent_path() / "shell" / std::string(rechtsklick::explorer_paket::DLL);
       }});
  menue::Abgleich a;
  a.teile = [] { return autostart::soll_teile(); };
  return a;
}

eingaenge::bruecke::Befund als_bruecken_befund(const menue::Befund& b) { return {b.ok, b.geschrieben, b.grund}; }

class EchtesMenue : public eingaenge::bruecke::MenueDienst {
 public:
  std::optional<std::pair<std::string, std::string>> programm_befehl() override {
    const auto b = rechtsklick::programm::programm_basis([] { return autostart::soll_teile(); });
    if (!b) return std::nullopt;
    return std::pair{b->basis, b->symbol};
  }
  bool zustand_an() override { return menue::zustand().an(); }
  eingaenge::bruecke::Befund einschalten(const std::string& basis, const std::string& symbol, const std::string& titel,
                                         const std::string& sprache) override {
    menue::Befund b;
    menue::unter_sperre(std::nullopt, [&] {
      menue::Einschalten o;
      o.symbol = symbol;
      o.titel = titel;
      o.sprache = sprache;
      b = menue::einschalten(basis, o);
    });
    return als_bruecken_befund(b);
  }
  eingaenge::bruecke::Befund ausschalten() override {
    menue::Befund b;
    menue::unter_sperre(std::nullopt, [&] { b = menue::ausschalten(); });
    return als_bruecken_befund(b);
  }
  std::string titel_fuer(const std::string& sprache) override { return rechtsklick::menue_texte::titel_fuer(sprache); }
  eingaenge::bruecke::Befund abgleichen(bool wunsch, const std::string& sprache) override {
    auto a = echter_abgleich();
    a.sprache = sprache;
    const auto b = menue::abgleichen(wunsch, a);
    return b ? als_bruecken_befund(*b) : eingaenge::bruecke::Befund{true, 0, {}};
  }
};

}  // namespace

std::shared_ptr<eingaenge::bruecke::MenueDienst> rechtsklick_dienst(
    std::function<void(std::function<void(const std::string&)>)> sprache_anmelden) {
  menue::sprach_anmeldung_setzen(
      std::move(sprache_anmelden), [] { return menue::config_lesen(config::CONFIG_PATH()); }, echter_abgleich());
  return std::make_shared<EchtesMenue>();
}

bool rechtsklick_nach_installation(const Rechtsklick& auftrag) noexcept {
  try {
    auto lauf = std::make_shared<Lauf>();
    // Detached on purpose: the hook must not wait past its limit, and the
    // thread owns copies of everything it touches.
    std::thread([lauf, auftrag] {
      pthread_setname_np(pthread_self(), "rechtsklick-hak");
      einrichten(auftrag);
      std::lock_guard lock(lauf->mutex);
      lauf->fertig = true;
      lauf->fertig_cv.notify_all();
    }).detach();
    std::unique_lock lock(lauf->mutex);
    const auto frist = std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(auftrag.frist_s));
    if (auftrag.uhr->wait_for(lauf->fertig_cv, lock, frist, [&] { return lauf->fertig; })) return true;
    ++laufende_einrichtungen;
    auftrag.protokoll(fmt::format("Rechtsklick-Eintrag bei {}: nach 10 s abgebrochen, der App-Start holt es nach",
                                  auftrag.schalter));
  } catch (...) {
  }
  return false;
}

Rechtsklick rechtsklick_vorgabe(const std::string& schalter) {
  Rechtsklick r;
  r.nach_installation = [] {
    const auto b = menue::nach_installation([] { return menue::config_lesen(config::CONFIG_PATH()); }, echter_abgleich());
    if (!b) return std::optional<Rechtsklickbefund>();
    return std::optional<Rechtsklickbefund>(Rechtsklickbefund{b->ok, b->zeile()});
  };
  r.protokoll = deinstall_protokoll;
  r.schalter = schalter;
  return r;
}

int haken_beenden(int status) noexcept {
  if (laufende_einrichtungen.load() == 0) return status;
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace quorvel::start::installer
