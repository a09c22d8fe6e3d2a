// What ended a run from outside: the session, the power, another program's
// crash; and the memory exhaustion logged before a crash.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "core/gerundet.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "platform/oem_codepage.h"
#include "watch/absturz.h"
#include "watch/absturz/gemeinsam.h"
#include "watch/absturz/kinder.h"

namespace quorvel::absturz {
namespace {

using namespace intern;

const std::set<int> EIDS_STROM{41, 6008};
const std::set<int> EIDS_WINDOWS{1074, 6006};
constexpr double GB = 1073741824.0;

bool im_fenster(double t, double von, double bis) { return von <= t && t <= bis; }

}  // namespace

nlohmann::ordered_json SpeicherSatz::als_json() const {
  nlohmann::ordered_json j;
  j["zeit"] = zeit;
  j["commit_limit_gb"] = commit_limit_gb;
  j["commit_last_gb"] = commit_last_gb;
  j["auslastung"] = auslastung ? nlohmann::ordered_json(*auslastung) : nlohmann::ordered_json();
  j["quorvel_unter_groessten"] = quorvel_unter_groessten;
  j["quorvel_gb"] = quorvel_gb;
  return j;
}

std::string _system_ereignis_holen() {
  return platform::oem_decode(
      ausfuehren({"wevtutil", "qe", "System",
                  "/q:*[System[(EventID=1074 or EventID=6006 or EventID=6005 or EventID=41 or EventID=6008)]]", "/c:20",
                  "/rd:true", "/f:text"},
                 zeitgrenzen().system)
          .aus);
}

std::string _speicher_ereignisse_holen() {
  std::string roh =
      ausfuehren({"wevtutil", "qe", "System", "/q:*[System[(EventID=2004)]]", "/c:40", "/rd:true", "/f:xml"},
                 zeitgrenzen().system)
          .aus;
  return text::to_utf8(text::from_utf8(roh));
}

std::vector<std::pair<double, int>> _system_paare(std::string_view roh) {
  std::string text;
  for (std::size_t i = 0; i < roh.size(); ++i) {
    if (!(roh[i] == '\r' && i + 1 < roh.size() && roh[i + 1] == '\n')) text += roh[i];
  }
  static const text::Regex trenner(text::perl_pattern(U"\\n\\s*\\n(?=\\S)|\\n(?=Event\\[)"));
  static const text::Regex id(text::perl_pattern(U"(?:Event ID|Ereignis-ID|EventID)\\s*:?\\s*(\\d+)"));
  std::vector<std::pair<double, int>> paare;
  for (const auto& block : trenner.split(text::from_utf8(text))) {
    auto zeit = _zeit_aus_text(text::to_utf8(block));
    if (!zeit) continue;
    int nummer = 0;
    if (auto m = id.search(block)) {
      try {
        nummer = std::stoi(text::to_utf8(m->str(1)));
      } catch (...) {
        nummer = 0;
      }
    }
    paare.emplace_back(*zeit, nummer);
  }
  return paare;
}

std::vector<std::pair<double, int>> _system_ereignisse() noexcept {
  try {
    std::string text = _system_ereignis_holen();
    if (getrimmt(text).empty()) return {};
    return _system_paare(text);
  } catch (...) {
    return {};
  }
}

bool sitzungsende_nach(double start_ts) noexcept {
  auto paare = _system_ereignisse();
  return std::any_of(paare.begin(), paare.end(), [&](const auto& p) { return p.first >= start_ts; });
}

std::string system_ende_art(double von, double bis) noexcept {
  std::set<int> ids;
  for (const auto& [zeit, nummer] : _system_ereignisse()) {
    if (im_fenster(zeit, von, bis)) ids.insert(nummer);
  }
  auto eines = [&](const std::set<int>& aus) {
    return std::any_of(aus.begin(), aus.end(), [&](int i) { return ids.count(i) != 0; });
  };
  if (eines(EIDS_STROM)) return "strom";
  if (eines(EIDS_WINDOWS)) return "windows";
  if (ids.count(6005)) return "strom";
  return {};
}

std::string fremder_absturz(double von, double bis, const std::vector<std::string>& exe_namen) noexcept {
  try {
    std::set<std::string> eigene;
    for (const auto& n : exe_namen) eigene.insert(klein(letzte_komponente(n)));
    const std::function<std::string()> wege[] = {_wevtutil_holen, _powershell_holen};
    for (const auto& weg : wege) {
      std::string text;
      try {
        text = weg();
      } catch (...) {
        continue;
      }
      if (getrimmt(text).empty()) continue;
      std::optional<std::pair<double, std::string>> bester;
      for (const auto& e : _parse_eintraege(text)) {
        std::string name = letzte_komponente(getrimmt(e.feld("anwendungsname")));
        auto zeit = _zeit_von(e);
        if (name.empty() || eigene.count(klein(name)) || !zeit || !im_fenster(*zeit, von, bis)) continue;
        std::pair<double, std::string> treffer{*zeit, name};
        // Code-point order of UTF-8 text is its byte order.
        if (!bester || treffer > *bester) bester = treffer;
      }
      if (bester) return bester->second;
    }
  } catch (...) {
  }
  return {};
}

long long _zahl(std::string_view text, std::string_view feld) {
  std::string offen = "<" + std::string(feld) + ">";
  std::string zu = "</" + std::string(feld) + ">";
  std::size_t pos = 0;
  while ((pos = text.find(offen, pos)) != std::string_view::npos) {
    std::size_t start = pos + offen.size(), ende = start;
    while (ende < text.size() && text[ende] >= '0' && text[ende] <= '9') ++ende;
    if (ende > start && text.substr(ende, zu.size()) == zu) {
      try {
        return std::stoll(std::string(text.substr(start, ende - start)));
      } catch (...) {
        return 0;
      }
    }
    pos = start;
  }
  return 0;
}

std::vector<SpeicherSatz> _speicher_saetze(std::string_view xml, double von, double bis,
                                           std::optional<long long> pid) {
  static const text::Regex ereignis(U"<Event[\\s>].*?</Event>", text::RegexOptions{.dotall = true});
  static const text::Regex systemzeit(U"SystemTime=[\"']([^\"']+)");
  static const text::Regex prozess(U"<Process_\\d+>(.*?)</Process_\\d+>", text::RegexOptions{.dotall = true});
  std::vector<SpeicherSatz> saetze;
  std::u32string text = text::from_utf8(xml);
  for (const auto& m : ereignis.find_all(text)) {
    try {
      std::string e = text::to_utf8(m.str());
      if (e.find(SPEICHER_QUELLE) == std::string::npos) continue;
      auto st = systemzeit.search(m.str());
      if (!st) continue;
      auto zeit = _zeit_aus_text(text::to_utf8(st->str(1)));
      if (!zeit || !im_fenster(*zeit, von, bis)) continue;
      auto limit = static_cast<double>(_zahl(e, "SystemCommitLimit"));
      auto last = static_cast<double>(_zahl(e, "SystemCommitCharge"));
      double eigen = 0;
      if (pid && *pid != 0) {
        for (const auto& p : prozess.find_all(m.str())) {
          std::string eintrag = text::to_utf8(p.str(1));
          if (_zahl(eintrag, "ID") == *pid) eigen = static_cast<double>(_zahl(eintrag, "CommitCharge"));
        }
      }
      SpeicherSatz s;
      s.zeit = *zeit;
      s.commit_limit_gb = zahl::gerundet(limit / GB, 1);
      s.commit_last_gb = zahl::gerundet(last / GB, 1);
      if (limit != 0) s.auslastung = zahl::gerundet(last / limit, 4);
      s.quorvel_unter_groessten = eigen != 0;
      s.quorvel_gb = eigen != 0 ? zahl::gerundet(eigen / GB, 1) : 0.0;
      saetze.push_back(s);
    } catch (...) {
    }
  }
  return saetze;
}

std::optional<SpeicherSatz> speicher_erschoepft(double von, double bis, std::optional<long long> pid) noexcept {
  try {
    auto saetze = _speicher_saetze(_speicher_ereignisse_holen(), von, bis, pid);
    std::optional<SpeicherSatz> bester;
    for (const auto& s : saetze) {
      if (!bester || s.zeit > bester->zeit) bester = s;
    }
    return bester;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quorvel::absturz
