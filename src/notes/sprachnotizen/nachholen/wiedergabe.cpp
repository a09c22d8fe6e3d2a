#include "core/file_ops.h"
#include "notes/sprachnotizen/ablage.h"
#include "notes/sprachnotizen/nachholen/nachholen.h"
#include "notes/sprachnotizen/wav.h"

#include <algorithm>
#include <system_error>

namespace quorvel::sprachnotizen::nachholen {
namespace fs = std::filesystem;
namespace {

std::string klein(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string in_arbeit_endung() { return "." + std::string(IN_ARBEIT); }

bool ist_in_arbeit(const std::string& name) { return name.ends_with(in_arbeit_endung()); }

std::string sicherungsname_von(const std::string& name) {
  return ist_in_arbeit(name) ? name.substr(0, name.size() - in_arbeit_endung().size()) : name;
}

bool vorhanden(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Copy with its times, then the source away: the last way before S.fertig.
bool kopieren_und_loeschen(const fs::path& von, const fs::path& nach) {
  if (file_ops::copy_file(von, nach, file_ops::Existing::Fail)) return false;
  std::error_code ec;
  const auto zeit = fs::last_write_time(von, ec);
  if (!ec) fs::last_write_time(nach, zeit, ec);
  return !file_ops::remove(von);
}

}  // namespace

Gruppen gruppen(const fs::path& unverarbeitet) {
  Gruppen g;
  std::error_code ec;
  fs::directory_iterator it(unverarbeitet, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with('.') || !klein(name).ends_with(".wav")) continue;
    std::error_code fehler;
    if (!it->is_regular_file(fehler) || fehler) continue;
    g[stamm_von(name)].push_back(it->path());
  }
  for (auto& [stamm, pfade] : g) {
    std::sort(pfade.begin(), pfade.end(),
              [](const fs::path& a, const fs::path& b) { return klein(a.filename()) < klein(b.filename()); });
  }
  return g;
}

int anzahl_offen(const fs::path& unverarbeitet) { return static_cast<int>(gruppen(unverarbeitet).size()); }

std::optional<std::vector<fs::path>> in_arbeit_nehmen(const std::vector<fs::path>& dateien) {
  std::vector<fs::path> neu;
  for (const auto& d : dateien) {
    const fs::path ziel = d.parent_path() / mit_suffix(d.filename().string(), IN_ARBEIT);
    if (file_ops::rename_no_replace(d, ziel)) {
      for (std::size_t i = 0; i < neu.size(); ++i) (void)file_ops::rename_no_replace(neu[i], dateien[i]);
      return std::nullopt;
    }
    neu.push_back(ziel);
  }
  return neu;
}

void freigeben(const std::vector<fs::path>& dateien) {
  for (const auto& d : dateien) {
    const std::string name = d.filename().string();
    if (ist_in_arbeit(name)) (void)file_ops::rename_no_replace(d, d.parent_path() / sicherungsname_von(name));
  }
}

void weglegen(const std::vector<fs::path>& dateien, const fs::path& unverarbeitet, std::string_view unterordner) {
  const fs::path ziel_ordner = unverarbeitet / std::string(unterordner);
  (void)file_ops::create_directories(ziel_ordner);
  for (const auto& d : dateien) {
    const std::string s = sicherungsname_von(d.filename().string());
    fs::path ziel = ziel_ordner / s;
    for (int n = 2; vorhanden(ziel); ++n) ziel = ziel_ordner / (std::to_string(n) + "-" + s);
    if (!file_ops::rename_no_replace(d, ziel)) continue;
    if (kopieren_und_loeschen(d, ziel)) continue;
    (void)file_ops::rename_no_replace(d, d.parent_path() / mit_suffix(s, FERTIG));
  }
}

void verwaiste_freigeben(const fs::path& unverarbeitet, const Gehalten& ausser) {
  std::error_code ec;
  fs::directory_iterator it(unverarbeitet, ec);
  std::vector<fs::path> frei;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (ist_in_arbeit(name)) frei.push_back(it->path());
  }
  for (const auto& p : frei) {
    // Asked per file at the moment of release, not from a copy taken earlier.
    if (ausser && ausser(p.filename().string())) continue;
    (void)file_ops::rename_no_replace(p, p.parent_path() / sicherungsname_von(p.filename().string()));
  }
}

Ergebnis nachholen(const fs::path& unverarbeitet, erkennung::Transkribierer& erkenner, auswerten::Kontext& k,
                   const NachholOptionen& o) {
  Ergebnis e;
  verwaiste_freigeben(unverarbeitet, o.in_arbeit);
  const Gruppen g = gruppen(unverarbeitet);
  int offen = static_cast<int>(g.size());
  for (const auto& [stamm, pfade] : g) {
    const std::string erstellt = zeit_aus_namen(stamm).value_or(ablage::datei_zeit(pfade.front()));
    const auto genommen = in_arbeit_nehmen(pfade);
    if (!genommen) {
      if (!e.fehler) e.fehler = stamm + ": Datei lässt sich nicht umbenennen";
      continue;
    }
    std::vector<auswerten::Spur> spuren;
    for (const auto& p : *genommen) {
      try {
        spuren.push_back({p.string(), wav::lies_wav(p)});
      } catch (const std::system_error& fehler) {
        if (!e.fehler) e.fehler = p.string() + ": " + fehler.what();
      } catch (const wav::WertFehler& fehler) {
        if (!e.fehler) e.fehler = p.string() + ": " + fehler.what();
      }
    }
    if (spuren.empty()) {
      freigeben(*genommen);
      continue;
    }
    auswerten::Ausgang ausgang;
    try {
      auswerten::SprachnotizOptionen so;
      so.sprache = o.sprache;
      so.erstellt = erstellt;
      so.drei_hoechste = o.drei_hoechste;
      ausgang = auswerten::sprachnotiz(spuren, erkenner, k, so);
    } catch (const auswerten::AuswertungFehler& fehler) {
      freigeben(*genommen);
      e.fehler = fehler.what();
      break;
    } catch (const ablage::AblageFehler& fehler) {
      freigeben(*genommen);
      e.fehler = fehler.what();
      break;
    } catch (const std::system_error& fehler) {
      freigeben(*genommen);
      e.fehler = fehler.what();
      break;
    } catch (...) {
      // Not one of ours to judge: the files must not stay claimed for this
      // process's lifetime, the caller reports the failure.
      freigeben(*genommen);
      throw;
    }
    std::string_view wohin = ERLEDIGT;
    if (const auto* neu = std::get_if<auswerten::Gespeichert>(&ausgang)) {
      e.notizen.push_back(neu->id);
    } else if (const auto* statt = std::get_if<auswerten::NeuStattBearbeitet>(&ausgang)) {
      e.notizen.push_back(statt->id);
    } else if (std::holds_alternative<auswerten::Leer>(ausgang)) {
      ++e.leer;
      wohin = NICHT_VERSTANDEN;
    }
    weglegen(*genommen, unverarbeitet, wohin);
    --offen;
  }
  e.uebrig = offen;
  return e;
}

}  // namespace quorvel::sprachnotizen::nachholen
