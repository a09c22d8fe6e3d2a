#include "dictation/triggers/zwischenablage/schnappschuss.h"

#include <fmt/core.h>

#include <algorithm>
#include <memory>

#include "dictation/triggers/zwischenablage/mime_ablage.h"
#include "dictation/triggers/zwischenablage/textform.h"
#include "platform/clipboard_synthesis.h"

namespace quorvel::zwischenablage {
namespace {

const char* OHNE_WINDOWS = "ohne Windows gibt es diese Formatliste nicht";
const char* BELEGT = "die Zwischenablage ist belegt, ein anderes Programm haelt sie";

std::string mb(std::uint64_t bytes, int stellen) {
  return fmt::format("{:.{}f}", static_cast<double>(bytes) / 1024.0 / 1024.0, stellen);
}

bool endet_mit(const std::string& s, const std::string& ende) {
  return s.size() >= ende.size() && s.compare(s.size() - ende.size(), ende.size(), ende) == 0;
}

Urteil abgelehnt(std::string grund, const std::vector<std::uint32_t>& formate) {
  return Urteil{false, std::move(grund), formate, {}, 0};
}

bool enthalten(const std::vector<std::uint32_t>& liste, std::uint32_t fmt) {
  return std::find(liste.begin(), liste.end(), fmt) != liste.end();
}

// Windows computes the handle format `fmt` again from a source in `liste`.
bool quelle_dabei(std::uint32_t fmt, const std::vector<std::uint32_t>& liste) {
  const auto& quellen = berechnet_aus(fmt);
  return std::any_of(quellen.begin(), quellen.end(),
                     [&](std::uint32_t q) { return enthalten(liste, q) && !_ist_handle(q); });
}

// Every handle format among `echt` comes back from a source beside it.
bool handles_kommen_wieder(const std::vector<std::uint32_t>& echt) {
  return std::all_of(echt.begin(), echt.end(),
                     [&](std::uint32_t fmt) { return !_ist_handle(fmt) || quelle_dabei(fmt, echt); });
}

// Where the formats Windows derived itself begin. It lists them after the
// ones programs put there, so the real ones are the shortest beginning that,
// put back, makes Windows list exactly the rest again. Writing a derived
// format back as a real one would move it in the list, and order is
// content. Without such a beginning every format counts as real.
std::size_t abgeleitet_ab(const std::vector<std::uint32_t>& formate) {
  for (std::size_t k = 0; k < formate.size(); ++k) {
    const std::vector<std::uint32_t> echt(formate.begin(), formate.begin() + k);
    const std::vector<std::uint32_t> rest(formate.begin() + k, formate.end());
    if (handles_kommen_wieder(echt) && platform::synthesised_formats(echt) == rest) return k;
  }
  return formate.size();
}

// The reason a single format cannot be saved, or none when it can be
// sized (and read); `berechnet` collects the formats Windows computes
// again: the derived ones and the handle formats beside their source.
std::optional<std::string> pruefe_format(LeseSchnittstelle& api, std::uint32_t fmt, bool abgeleitet,
                                         const std::vector<std::uint32_t>& formate,
                                         std::vector<std::uint32_t>& berechnet,
                                         std::optional<std::size_t>& groesse) {
  if (abgeleitet) {
    berechnet.push_back(fmt);
    return std::nullopt;
  }
  const std::string klar = benenne(fmt, &api);
  if (fmt == CF_OWNERDISPLAY) {
    return klar + ": dahinter stehen ueberhaupt keine Daten, das Programm zeichnet selbst";
  }
  if (_ist_privat(fmt)) {
    const std::string name =
        endet_mit(klar, std::to_string(fmt)) ? klar : klar + " (Format " + std::to_string(fmt) + ")";
    return name + " gehoert einem Programm allein und wird von ihm selbst freigegeben";
  }
  if (_ist_handle(fmt)) {
    if (!quelle_dabei(fmt, formate)) {
      return klar + " ist ein Windows-Handle ohne byteweisen Rueckweg - kopierte Bytes waeren ein "
                    "Zeiger, der stirbt";
    }
    berechnet.push_back(fmt);
    return std::nullopt;
  }
  groesse = api.groesse(fmt);
  if (!groesse) {
    return klar + " hat nichts geliefert - das Programm reicht es verzoegert nach und antwortet "
                  "gerade nicht";
  }
  if (*groesse > GRENZE_JE_FORMAT) {
    return klar + " ist " + mb(*groesse, 1) + " MB gross, erlaubt sind " + mb(GRENZE_JE_FORMAT, 0) +
           " MB";
  }
  return std::nullopt;
}

}  // namespace

const std::vector<std::uint32_t>& berechnet_aus(std::uint32_t fmt) {
  static const std::vector<std::uint32_t> aus_dib = {CF_DIB, CF_DIBV5};
  static const std::vector<std::uint32_t> aus_emf = {CF_ENHMETAFILE};
  static const std::vector<std::uint32_t> keine;
  if (fmt == CF_BITMAP || fmt == CF_PALETTE) return aus_dib;
  if (fmt == CF_METAFILEPICT) return aus_emf;
  return keine;
}

std::string Urteil::text() const {
  return fmt::format("Urteil(ja={}, grund='{}', formate={}, berechnet={}, bytes_gesamt={})",
                     wahr(ja), grund, tupel(formate), tupel(berechnet), bytes_gesamt);
}

std::uint64_t Schnappschuss::bytes_gesamt() const {
  std::uint64_t summe = 0;
  for (const auto& [fmt, bytes] : eintraege) summe += bytes.size();
  return summe;
}

std::string Schnappschuss::text() const {
  return fmt::format("Schnappschuss(formate={}, vollstaendig={}, bytes={}, grund='{}')",
                     tupel(formate), wahr(vollstaendig), bytes_gesamt(), grund);
}

bool _ist_privat(std::uint32_t fmt) { return fmt >= CF_PRIVATEFIRST && fmt <= CF_PRIVATELAST; }

std::pair<Urteil, std::vector<Eintrag>> _durchgehen(LeseSchnittstelle& api, bool mit_daten) {
  const std::vector<std::uint32_t> formate = api.formate();
  if (formate.size() > GRENZE_FORMATE) {
    return {abgelehnt("in der Zwischenablage liegen " + std::to_string(formate.size()) +
                          " Formate, hoechstens " + std::to_string(GRENZE_FORMATE) + " sind geprueft",
                      formate),
            {}};
  }
  std::vector<Eintrag> eintraege;
  std::vector<std::uint32_t> berechnet;
  std::uint64_t summe = 0;
  const std::size_t ab = abgeleitet_ab(formate);
  for (std::size_t i = 0; i < formate.size(); ++i) {
    const std::uint32_t fmt = formate[i];
    std::optional<std::size_t> groesse;
    if (auto grund = pruefe_format(api, fmt, i >= ab, formate, berechnet, groesse)) {
      return {abgelehnt(std::move(*grund), formate), {}};
    }
    if (!groesse) continue;  // computed by Windows
    summe += *groesse;
    if (summe > GRENZE_GESAMT) {
      return {abgelehnt("zusammen sind es ueber " + mb(GRENZE_GESAMT, 0) + " MB", formate), {}};
    }
    if (!mit_daten) continue;
    auto bytes = api.inhalt(fmt);
    if (!bytes) return {abgelehnt(benenne(fmt, &api) + " liess sich nicht auslesen", formate), {}};
    eintraege.emplace_back(fmt, std::move(*bytes));
  }
  return {Urteil{true, "", formate, berechnet, summe}, std::move(eintraege)};
}

namespace {

// Opens the read interface, runs `arbeit` and closes on every way out.
template <class T, class Arbeit, class Fehlschlag>
T geoeffnet(LeseSchnittstelle* api, Arbeit arbeit, Fehlschlag fehlschlag, const char* fehlertext) {
  std::shared_ptr<LeseSchnittstelle> standard;
  if (!api) {
    standard = schnittstelle();
    if (!standard) standard = mime_ablage();
    api = standard.get();
  }
  if (!api) return fehlschlag(OHNE_WINDOWS);
  if (!api->oeffnen()) return fehlschlag(BELEGT);
  struct Schliesser {
    LeseSchnittstelle& api;
    ~Schliesser() { api.schliessen(); }
  } schliesser{*api};
  try {
    return arbeit(*api);
  } catch (const std::exception& e) {
    return fehlschlag(fmt::format("{}{})", fehlertext, e.what()));
  } catch (...) {
    return fehlschlag(fmt::format("{}unbekannter Fehler)", fehlertext));
  }
}

}  // namespace

Urteil sicherbar(LeseSchnittstelle* api) {
  return geoeffnet<Urteil>(
      api, [](LeseSchnittstelle& a) { return _durchgehen(a, false).first; },
      [](std::string grund) { return abgelehnt(std::move(grund), {}); },
      "die Zwischenablage war nicht zu pruefen (");
}

Schnappschuss schnappschuss(LeseSchnittstelle* api) {
  auto unvollstaendig = [](std::string grund, std::vector<std::uint32_t> formate = {}) {
    return Schnappschuss{{}, std::move(formate), {}, false, std::move(grund)};
  };
  return geoeffnet<Schnappschuss>(
      api,
      [&](LeseSchnittstelle& a) {
        auto [urteil, eintraege] = _durchgehen(a, true);
        if (!urteil) return unvollstaendig(urteil.grund, urteil.formate);
        return Schnappschuss{std::move(eintraege), urteil.formate, urteil.berechnet, true, ""};
      },
      [&](std::string grund) { return unvollstaendig(std::move(grund)); },
      "die Zwischenablage war nicht zu sichern (");
}

bool zuruecklegen(const std::optional<Schnappschuss>& schnapp, SchreibSchnittstelle* api) {
  return schnapp && zuruecklegen(*schnapp, api);
}

bool zuruecklegen(const Schnappschuss& schnapp, SchreibSchnittstelle* api) {
  if (!schnapp.vollstaendig) return false;
  std::shared_ptr<SchreibSchnittstelle> standard;
  if (!api) {
    standard = schreib_schnittstelle();
    api = standard.get();
  }
  if (!api || !api->oeffnen()) return false;
  bool zurueck = false;
  try {
    zurueck = api->zurueckschreiben(schnapp.eintraege);
  } catch (...) {
    zurueck = false;
  }
  api->schliessen();
  return zurueck;
}

}  // namespace quorvel::zwischenablage
