#include "notes/sprachnotizen/dienst/dienst.h"
#include "notes/sprachnotizen/ollama/ollama.h"

#include <unistd.h>

#include <fstream>
#include <system_error>

namespace quorvel::sprachnotizen::dienst {

std::string ablage_pruefen(const std::filesystem::path& ordner) {
  namespace fs = std::filesystem;
  const auto grund = [](const std::error_code& ec) {
    const std::string t = ec.message();
    return t.empty() ? std::string("nicht beschreibbar") : t;
  };
  std::error_code ec;
  fs::create_directories(ordner, ec);
  if (ec) return grund(ec);
  const fs::path probe = ordner / (".quorvel-probe-" + std::to_string(::getpid()) + ".tmp");
  {
    std::ofstream aus(probe, std::ios::binary | std::ios::trunc);
    aus << "probe";
    aus.flush();
    if (!aus) {
      fs::remove(probe, ec);
      return grund(std::make_error_code(std::errc::permission_denied));
    }
  }
  if (!fs::remove(probe, ec) || ec) return grund(ec ? ec : std::make_error_code(std::errc::io_error));
  return "";
}

std::array<bereitschaft::Pruefung, 4> SprachnotizDienst::bereitschaft() {
  {
    std::unique_lock l(stand_lock_);
    const bool alt = !geprueft_um_ || jetzt() - *geprueft_um_ > PRUEF_GILT_S;
    l.unlock();
    if (alt) pruefen_anstossen(true);
  }
  const auto e = einstellungen();
  bereitschaft::Lage lage;
  {
    std::lock_guard halten(lock_);
    const std::string z = zustand_jetzt_locked();
    if (z == FEHLER && an_) {
      lage.lauscher = std::string(bereitschaft::KAPUTT);
    } else if (lauf_) {
      lage.lauscher = std::string(bereitschaft::OFFEN);
    } else if (an_) {
      lage.lauscher = std::string(bereitschaft::WARTET_AUF_ERKENNUNG);
    } else {
      lage.lauscher = std::string(bereitschaft::AUS);
    }
    lage.weckwort_an = an_;
  }
  lage.mikrofon_fest = e->mikrofon_modus == "Fest";
  lage.erkennung = e->erkennung;
  lage.haupt = server_lage("haupt");
  lage.weck = server_lage("weck");
  // Without a usable small model the main model listens for the phrase.
  const bool weck_fehlt = lage.weck == bereitschaft::NICHT_EINGERICHTET || lage.weck == bereitschaft::FEHLT ||
                          lage.weck == bereitschaft::WARTET;
  if (weck_fehlt && (lage.haupt == bereitschaft::BEREIT || lage.haupt == bereitschaft::STARTET)) {
    lage.weck = lage.haupt;
  }
  lage.groq_schluessel = schluessel_vorhanden();
  lage.titel_ki = e->titel_ki;
  lage.titel_modell = e->titel_modell;
  {
    std::lock_guard l(stand_lock_);
    lage.ollama = ollama_stand_;
    lage.ablage = ablage_stand_;
  }
  lage.modell_wird_geladen = modell_wird_geladen_;
  lage.ordner_name = ordner_.filename().empty() ? ordner_.string() : ordner_.filename().string();
  return bereitschaft::berechnen(lage);
}

void SprachnotizDienst::pruefen_anstossen(bool ordner_pruefen) {
  {
    std::lock_guard halten(lock_);
    if (geschlossen_) return;
  }
  {
    std::lock_guard l(stand_lock_);
    if (pruefung_laeuft_) return;
    pruefung_laeuft_ = true;
    geprueft_um_ = jetzt();
  }
  const auto e = einstellungen();
  const bool gestartet = hintergrund_.starten("pruefen", [this, e, ordner_pruefen](std::stop_token) {
    const auto freigeben = [this] {
      std::lock_guard l(stand_lock_);
      pruefung_laeuft_ = false;
    };
    try {
      pruefen_job(*e, ordner_pruefen);
    } catch (...) {
      freigeben();
      throw;
    }
    // Cleared before the report, so the owner's next request may check again.
    freigeben();
    bereitschaft_melden();
  });
  if (!gestartet) {
    std::lock_guard l(stand_lock_);
    pruefung_laeuft_ = false;
  }
}

std::function<std::string(const std::string&, const std::string&, std::function<bool()>)>
SprachnotizDienst::ollama_probe() const {
  if (umg_.ollama_pruefen) return umg_.ollama_pruefen;
  // Away from real operation only a given probe asks any Ollama.
  if (!echter_betrieb(umg_)) return {};
  return [](const std::string& a, const std::string& m, std::function<bool()> installiert) {
    return std::string(ollama::pruefen(a, m, installiert));
  };
}

std::function<std::optional<std::string>()> SprachnotizDienst::ollama_finder() const {
  if (umg_.ollama_exe) return umg_.ollama_exe;
  return [] {
    const auto p = ollama::installierter_pfad();
    return p ? std::optional<std::string>(p->string()) : std::nullopt;
  };
}

void SprachnotizDienst::pruefen_job(const Einstellungen& e, bool ordner_pruefen) {
  const auto probe = ollama_probe();
  if (e.titel_ki == "Lokal" && probe) {
    const auto finder = ollama_finder();
    std::string stand = probe(e.titel_adresse, e.titel_modell, [finder] { return finder().has_value(); });
    std::lock_guard l(stand_lock_);
    ollama_stand_ = std::move(stand);
  }
  if (ordner_pruefen) {
    std::string stand = ablage_pruefen(ordner_);
    std::lock_guard l(stand_lock_);
    ablage_stand_ = std::move(stand);
  }
}

void SprachnotizDienst::bereitschaft_melden() {
  if (stumm_) return;
  try {
    bei_meldung_("bereitschaft", "");
  } catch (const std::exception&) {
  }
}

}  // namespace quorvel::sprachnotizen::dienst
