#include "core/logging.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "files/abschrift/sitzung_datei.h"
#include "files/abschrift/suche/db.h"
#include "files/abschrift/suche/suche.h"
#include "files/abschrift/suche/zeilen.h"
#include "files/abschrift/werte.h"
#include "sessions/sitzung_bibliothek/bibliothek.h"

#include <algorithm>

namespace quorvel::abschrift::suche {

namespace sb = sitzung_bibliothek;
using werte::feld;

namespace {


Treffer treffer(const std::vector<std::string>& woerter, std::string kennung, long long nr,
                std::optional<double> start, std::string sprecher, std::string text, std::string titel,
                std::string begonnen, std::string herkunft) {
  Treffer t;
  auto [aus, marken] = ausschnitt(text, woerter);
  t.kennung = std::move(kennung);
  t.titel = std::move(titel);
  t.begonnen = std::move(begonnen);
  t.herkunft = std::move(herkunft);
  t.nr = nr;
  t.start_s = start;
  t.sprecher = std::move(sprecher);
  t.text = std::move(text);
  t.ausschnitt = std::move(aus);
  t.markierungen = std::move(marken);
  return t;
}

// The normalised text's words joined by single spaces.
std::string woerter_von(const std::string& norm) {
  static const text::Regex wort(U"[\\p{L}\\p{N}]+");
  const std::u32string t = text::from_utf8(norm);  // the matches point into it
  std::string aus;
  for (const auto& m : wort.find_all(t)) aus += (aus.empty() ? "" : " ") + text::to_utf8(m.str());
  return aus;
}

}  // namespace

std::vector<Treffer> Suche::finde(const std::string& frage, long long limit, const std::optional<std::string>& kennung) {
  std::lock_guard g(m_);
  const auto ausdruck = match(frage);
  limit = std::clamp<long long>(limit, 1, 500);
  if (!ausdruck) return {};
  std::error_code ec;
  if (fts_ < 0 || !fs::exists(index_, ec)) aktualisiere_l({});
  const std::optional<std::string> nur = kennung && !kennung->empty() ? kennung : std::nullopt;
  if (fts_ == 1) {
    try {
      return finde_fts(frage, *ausdruck, limit, nur);
    } catch (const DbFehler& e) {
      logging::get("quorvel.abschrift")
          .warning("Suche im Index gescheitert ({} {}), Ersatzsuche", e.what(), e.code);
    }
  }
  return finde_linear(frage, limit, nur);
}

std::vector<Treffer> Suche::finde_fts(const std::string& frage, const std::string& ausdruck, long long limit,
                                      const std::optional<std::string>& nur) const {
  Db c = verbinde();
  std::string sql =
      "SELECT saetze.kennung, saetze.nr, saetze.start_s, saetze.sprecher, saetze.orig, q.titel, q.begonnen, "
      "q.herkunft FROM saetze JOIN quellen q ON q.kennung = saetze.kennung WHERE saetze MATCH ?1";
  if (nur) sql += " AND saetze.kennung = ?2";
  if (besitzer_bekannt_) sql += " AND (q.besitzer = '' OR q.besitzer = ?3)";
  sql += " ORDER BY bm25(saetze), q.begonnen DESC, saetze.nr LIMIT ?4";
  Anweisung a(c.h, sql);
  a.text(1, ausdruck);
  if (nur) a.text(2, *nur);
  if (besitzer_bekannt_) a.text(3, eigen_.value_or(""));
  a.zahl(4, limit);
  const auto woerter = tokens(frage).first;
  std::vector<Treffer> aus;
  while (a.schritt()) {
    aus.push_back(treffer(woerter, a.spalte_text(0), a.spalte_zahl(1), a.spalte_real(2), a.spalte_text(3),
                          a.spalte_text(4), a.spalte_text(5), a.spalte_text(6), a.spalte_text(7)));
  }
  return aus;
}

std::vector<Treffer> Suche::finde_linear(const std::string& frage, long long limit,
                                         const std::optional<std::string>& nur) const {
  const auto [woerter, satz] = tokens(frage);
  if (woerter.empty()) return {};
  std::string gesucht;
  for (const auto& w : woerter) gesucht += (gesucht.empty() ? "" : " ") + w;
  auto liste = ordner().value_or(std::vector<fs::path>{});
  std::sort(liste.begin(), liste.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  std::vector<Treffer> aus;
  const auto passt = [&](const std::string& text) {
    const std::string norm = normiere(text);
    if (satz) return woerter_von(norm).find(gesucht) != std::string::npos;
    return std::all_of(woerter.begin(), woerter.end(), [&](const std::string& w) { return norm.find(w) != std::string::npos; });
  };
  for (const fs::path& o : liste) {
    const std::string kennung = o.filename().string();
    if (nur && kennung != *nur) continue;
    const auto angaben = sitzung_datei::lies_json(o / sb::META);
    if (!angaben) continue;
    const std::string zustand = sb::als_text(feld(*angaben, "zustand"));
    if (zustand == "laeuft" || zustand == "pause" || !sichtbar(*angaben)) continue;
    const std::string titel = sb::als_text(feld(*angaben, "titel"));
    const std::string begonnen = sb::als_text(feld(*angaben, "begonnen"));
    std::string herkunft = sb::als_text(feld(*angaben, "herkunft"));
    if (herkunft.empty()) herkunft = "aufnahme";
    const auto nimm = [&](long long nr, std::optional<double> start, const std::string& wer, const std::string& text) {
      if (!passt(text)) return false;
      aus.push_back(treffer(woerter, kennung, nr, start, wer, text, titel, begonnen, herkunft));
      return static_cast<long long>(aus.size()) >= limit;
    };
    bool voll = false;
    zeilen_von(o, titel, [&](const std::string& text, long long nr, std::optional<double> start, const std::string& wer) {
      return voll = nimm(nr, start, wer, text);
    });
    if (voll) return aus;
  }
  return aus;
}

}  // namespace quorvel::abschrift::suche
