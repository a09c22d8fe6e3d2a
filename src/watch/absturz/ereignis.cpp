// The program's own crashes (event 1000) and hangs (event 1002) in the
// Application log.
#include <expat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "core/text/regex.h"
#include "core/text/utf.h"
#include "platform/oem_codepage.h"
#include "platform/utf16.h"
#include "watch/absturz.h"
#include "watch/absturz/gemeinsam.h"
#include "watch/absturz/kinder.h"

namespace quorvel::absturz {
namespace {

using namespace intern;

struct Feld {
  const char* key;
  const char* deutsch;
  const char* englisch;
};
constexpr Feld FELD_NAMEN[] = {
    {"anwendungsname", "fehlerhafter anwendungsname", "faulting application name"},
    {"modulname", "fehlerhafter modulname", "faulting module name"},
    {"ausnahmecode", "ausnahmecode", "exception code"},
    {"offset", "fehleroffset", "fault offset"},
    {"anwendungspfad", "fehlerhafter anwendungspfad", "faulting application path"},
    {"modulpfad", "fehlerhafter modulpfad", "faulting module path"},
    {"datum", "datum", "date"},
};

const char* version_feld(std::string_view key) {
  if (key == "modulname") return "modulversion";
  if (key == "anwendungsname") return "anwendungsversion";
  return nullptr;
}

const text::Regex& rx_zeit() {
  static const text::Regex rx(
      text::perl_pattern(U"(\\d{4}-\\d{2}-\\d{2})[T ](\\d{2}:\\d{2}:\\d{2})(?:[.,]\\d+)?\\s*(Z)?"));
  return rx;
}

const text::Regex& rx_version() {
  static const text::Regex rx(text::perl_pattern(U"version:\\s*([\\d.]+)"), text::RegexOptions{.caseless = true});
  return rx;
}

const text::Regex& rx_leerzeilen() {
  static const text::Regex rx(text::perl_pattern(U"\\n\\s*\\n"));
  return rx;
}

std::string crlf_zu_lf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// One "label: value" line into the record.
void zeile_lesen(Eintrag& eintrag, std::string_view zeile) {
  std::size_t doppelpunkt = zeile.find(':');
  if (doppelpunkt == std::string_view::npos) return;
  std::string label = klein(getrimmt(zeile.substr(0, doppelpunkt)));
  std::string roh = getrimmt(zeile.substr(doppelpunkt + 1));
  // PowerShell's listing puts the message's first line behind "Message :".
  if (label == "message") {
    zeile_lesen(eintrag, roh);
    return;
  }
  std::size_t komma = roh.find(',');
  std::string wert = komma == std::string::npos ? roh : getrimmt(roh.substr(0, komma));
  for (const auto& feld : FELD_NAMEN) {
    if (label != feld.deutsch && label != feld.englisch) continue;
    eintrag.felder[feld.key] = wert;
    if (const char* vkey = version_feld(feld.key)) {
      std::u32string roh32 = text::from_utf8(roh);
      if (auto m = rx_version().search(roh32)) eintrag.felder[vkey] = text::to_utf8(m->str(1));
    }
    return;
  }
}

// A Windows path in the shape the matching compares: separators as "\",
// repeated ones, "." and ".." resolved, lower case; empty when the text is
// no absolute Windows path (drive with root, or share).
std::string windows_norm(std::string_view roh) {
  std::string p(roh);
  std::replace(p.begin(), p.end(), '/', '\\');
  std::string kopf;
  std::string_view rest(p);
  if (rest.size() >= 3 && std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':' && rest[2] == '\\') {
    kopf = std::string(rest.substr(0, 2)) + "\\";
    rest.remove_prefix(3);
  } else if (rest.size() >= 2 && rest[0] == '\\' && rest[1] == '\\' && rest.size() > 2 && rest[2] != '\\') {
    kopf = "\\\\";
    rest.remove_prefix(2);
  } else {
    return {};
  }
  std::vector<std::string> teile;
  std::size_t pos = 0;
  while (pos <= rest.size()) {
    std::size_t ende = rest.find('\\', pos);
    if (ende == std::string_view::npos) ende = rest.size();
    std::string teil(rest.substr(pos, ende - pos));
    if (teil == "..") {
      if (!teile.empty()) teile.pop_back();
    } else if (!teil.empty() && teil != ".") {
      teile.push_back(teil);
    }
    pos = ende + 1;
  }
  std::string out = kopf;
  for (std::size_t i = 0; i < teile.size(); ++i) out += (i ? "\\" : "") + teile[i];
  return klein(out);
}

std::string oem_text(const std::vector<std::string>& argumente, std::chrono::milliseconds frist) {
  return platform::oem_decode(ausfuehren(argumente, frist).aus);
}

// --- hang XML ---------------------------------------------------------------

constexpr std::string_view EREIGNIS_NS = "http://schemas.microsoft.com/win/2004/08/events/event";

struct Knoten {
  std::string ns;
  std::string name;
  std::vector<std::pair<std::string, std::string>> attribute;
  std::string text;
  std::vector<std::unique_ptr<Knoten>> kinder;

  const Knoten* kind(std::string_view n) const {
    for (const auto& k : kinder)
      if (k->name == n) return k.get();
    return nullptr;
  }
  const std::string* attribut(std::string_view n) const {
    for (const auto& [k, v] : attribute)
      if (k == n) return &v;
    return nullptr;
  }
};

std::pair<std::string, std::string> ns_name(const char* voll) {
  std::string_view s(voll);
  std::size_t trenn = s.find('|');
  if (trenn == std::string_view::npos) return {{}, std::string(s)};
  return {std::string(s.substr(0, trenn)), std::string(s.substr(trenn + 1))};
}

struct Baum {
  Knoten wurzel;
  std::vector<Knoten*> stapel{&wurzel};
};

void XMLCALL auf(void* daten, const char* name, const char** attrs) {
  auto* baum = static_cast<Baum*>(daten);
  auto knoten = std::make_unique<Knoten>();
  std::tie(knoten->ns, knoten->name) = ns_name(name);
  for (int i = 0; attrs[i] != nullptr; i += 2) knoten->attribute.emplace_back(ns_name(attrs[i]).second, attrs[i + 1]);
  Knoten* roh = knoten.get();
  baum->stapel.back()->kinder.push_back(std::move(knoten));
  baum->stapel.push_back(roh);
}

void XMLCALL zu(void* daten, const char*) { static_cast<Baum*>(daten)->stapel.pop_back(); }

void XMLCALL zeichen(void* daten, const char* s, int n) {
  static_cast<Baum*>(daten)->stapel.back()->text.append(s, static_cast<std::size_t>(n));
}

std::unique_ptr<Baum> xml_lesen(const std::string& text) {
  auto baum = std::make_unique<Baum>();
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreateNS("UTF-8", '|'),
                                                                      XML_ParserFree);
  if (!parser) throw AbfrageFehler("xml");
  XML_SetUserData(parser.get(), baum.get());
  XML_SetElementHandler(parser.get(), auf, zu);
  XML_SetCharacterDataHandler(parser.get(), zeichen);
  if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) {
    throw AbfrageFehler("xml");
  }
  return baum;
}

// UTF-16 with a byte-order mark, UTF-16 LE without one, else UTF-8.
std::string roh_dekodieren(std::string_view b) {
  auto utf16 = [&](std::size_t von, bool le) {
    std::u16string s;
    for (std::size_t i = von; i + 1 < b.size(); i += 2) {
      auto lo = static_cast<unsigned char>(b[i]), hi = static_cast<unsigned char>(b[i + 1]);
      s += static_cast<char16_t>(le ? lo | hi << 8 : hi | lo << 8);
    }
    std::string out = platform::to_utf8(s);
    if (b.size() > von && (b.size() - von) % 2 == 1) out += "\xEF\xBF\xBD";
    return out;
  };
  std::string text;
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xFE) {
    text = utf16(2, true);
  } else if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFE && static_cast<unsigned char>(b[1]) == 0xFF) {
    text = utf16(2, false);
  } else if (b.size() >= 2 && b[0] == '<' && b[1] == '\0') {
    text = utf16(0, true);
  } else {
    text = text::to_utf8(text::from_utf8(b));
  }
  while (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

// An ISO 8601 instant with a zone offset ("Z" read as +00:00); none without
// a zone or when it does not parse.
std::optional<double> iso_zeit(std::string wert) {
  for (std::size_t p; (p = wert.find('Z')) != std::string::npos;) wert.replace(p, 1, "+00:00");
  static const text::Regex rx(
      U"(\\d{4}-\\d{2}-\\d{2})[T ](\\d{2}:\\d{2}:\\d{2})(?:[.,](\\d+))?([+-])(\\d{2}):?(\\d{2})");
  std::u32string w = text::from_utf8(wert);
  auto m = rx.fullmatch(w);
  if (!m) return std::nullopt;
  auto basis = utc_zeit(text::to_utf8(m->str(1)) + " " + text::to_utf8(m->str(2)));
  if (!basis) return std::nullopt;
  double bruch = 0;
  if (m->matched(3)) {
    std::string ziffern = text::to_utf8(m->str(3)).substr(0, 6);
    bruch = std::stod(ziffern) / std::pow(10.0, static_cast<double>(ziffern.size()));
  }
  int stunden = std::stoi(text::to_utf8(m->str(5))), minuten = std::stoi(text::to_utf8(m->str(6)));
  double versatz = (stunden * 3600 + minuten * 60) * (m->str(4) == U"-" ? -1 : 1);
  return *basis + bruch - versatz;
}

void ereignisse_sammeln(const Knoten& k, std::vector<const Knoten*>& out) {
  for (const auto& kind : k.kinder) {
    if (kind->name == "Event" && kind->ns == EREIGNIS_NS) out.push_back(kind.get());
    ereignisse_sammeln(*kind, out);
  }
}

std::optional<Eintrag> haenger_aus(const Knoten& ereignis) {
  const Knoten* system = ereignis.kind("System");
  const Knoten* id = system ? system->kind("EventID") : nullptr;
  if (id == nullptr || id->text != "1002") return std::nullopt;
  std::map<std::string, std::string> benannt;
  std::optional<std::string> erster;
  if (const Knoten* daten = ereignis.kind("EventData")) {
    for (const auto& d : daten->kinder) {
      if (d->name != "Data") continue;
      if (!erster) erster = d->text;
      if (const std::string* n = d->attribut("Name")) benannt[*n] = d->text;
    }
  }
  std::string name = !benannt["AppName"].empty() ? benannt["AppName"] : erster.value_or("");
  const Knoten* erstellt = system->kind("TimeCreated");
  const std::string* st = erstellt ? erstellt->attribut("SystemTime") : nullptr;
  if (st == nullptr || st->empty()) return std::nullopt;
  auto zeit = iso_zeit(*st);
  if (!zeit) return std::nullopt;
  Eintrag e;
  e.felder["anwendungsname"] = name;
  e.felder["anwendungspfad"] = benannt["ExeFileName"];
  e.felder["ereignisart"] = "haenger";
  e.felder["ausnahmecode"] = "";
  e.zeit_ts = zeit;
  return e;
}

}  // namespace

std::string Eintrag::feld(const std::string& key) const {
  auto it = felder.find(key);
  return it == felder.end() ? std::string() : it->second;
}

std::vector<Eintrag> _parse_eintraege(std::string_view text) {
  std::vector<Eintrag> out;
  std::u32string alles = text::from_utf8(crlf_zu_lf(text));
  for (const auto& block : rx_leerzeilen().split(alles)) {
    Eintrag e;
    std::string b = text::to_utf8(block);
    std::size_t pos = 0;
    while (pos <= b.size()) {
      std::size_t ende = b.find('\n', pos);
      if (ende == std::string::npos) ende = b.size();
      zeile_lesen(e, std::string_view(b).substr(pos, ende - pos));
      pos = ende + 1;
    }
    if (!e.feld("ausnahmecode").empty() || !e.feld("anwendungsname").empty()) out.push_back(std::move(e));
  }
  return out;
}

std::optional<double> _zeit_aus_text(std::string_view roh) noexcept {
  try {
    std::u32string text = text::from_utf8(roh);
    auto m = rx_zeit().search(text);
    if (!m) return std::nullopt;
    std::string zeit = text::to_utf8(m->str(1)) + " " + text::to_utf8(m->str(2));
    return m->matched(3) ? utc_zeit(zeit) : lokale_zeit(zeit);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<double> _zeit_von(const Eintrag& eintrag) noexcept {
  if (eintrag.zeit_ts) return eintrag.zeit_ts;
  return _zeit_aus_text(eintrag.feld("datum"));
}

bool _passt(const Eintrag& eintrag, double seit_ts, const std::vector<std::string>& exe_namen) noexcept {
  try {
    std::string name = klein(letzte_komponente(getrimmt(eintrag.feld("anwendungsname"))));
    if (name.empty()) return false;
    bool bekannt = std::any_of(exe_namen.begin(), exe_namen.end(),
                               [&](const std::string& n) { return klein(letzte_komponente(n)) == name; });
    if (!bekannt) return false;
    std::vector<std::string> pfade;
    for (const auto& n : exe_namen) {
      std::string norm = windows_norm(n);
      if (!norm.empty()) pfade.push_back(norm);
    }
    if (!pfade.empty()) {
      std::string eigen = windows_norm(eintrag.feld("anwendungspfad"));
      if (eigen.empty() || std::find(pfade.begin(), pfade.end(), eigen) == pfade.end()) return false;
    }
    auto zeit = _zeit_von(eintrag);
    return !zeit || *zeit >= seit_ts;
  } catch (...) {
    return false;
  }
}

std::string _wevtutil_holen() {
  return oem_text({"wevtutil", "qe", "Application", "/q:*[System[(EventID=1000)]]", "/c:30", "/rd:true", "/f:text"},
                  zeitgrenzen().absturz);
}

std::string _powershell_holen() {
  return oem_text({"powershell", "-NoProfile", "-NonInteractive", "-Command",
                   "Get-WinEvent -FilterHashtable @{LogName='Application';Id=1000} -MaxEvents 30 | Format-List * | "
                   "Out-String -Width 4096"},
                  zeitgrenzen().absturz);
}

std::vector<Eintrag> _haenger_aus_xml(std::string_view roh) {
  std::string text = roh_dekodieren(roh);
  static const text::Regex deklaration(U"<\\?xml[^>]*\\?>");
  text = text::to_utf8(deklaration.substitute(text::from_utf8(text), U""));
  auto baum = xml_lesen("<Events>" + text + "</Events>");
  std::vector<const Knoten*> ereignisse;
  ereignisse_sammeln(baum->wurzel, ereignisse);
  std::vector<Eintrag> out;
  for (const Knoten* k : ereignisse) {
    if (auto e = haenger_aus(*k)) out.push_back(std::move(*e));
  }
  return out;
}

std::optional<Eintrag> _haenger_lesen(double seit_ts, const std::vector<std::string>& exe_namen) noexcept {
  const std::vector<std::vector<std::string>> befehle{
      {"wevtutil", "qe", "Application", "/q:*[System[(EventID=1002)]]", "/c:30", "/rd:true", "/f:xml"},
      {"powershell", "-NoProfile", "-NonInteractive", "-Command",
       "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding($false); Get-WinEvent -FilterHashtable "
       "@{LogName='Application';Id=1002} -MaxEvents 30 -ErrorAction Stop | ForEach-Object { $_.ToXml() }"},
  };
  for (const auto& befehl : befehle) {
    try {
      auto lauf = ausfuehren(befehl, zeitgrenzen().haenger);
      if (lauf.exit_code != 0) continue;
      std::optional<Eintrag> bester;
      for (auto& e : _haenger_aus_xml(lauf.aus)) {
        if (!_passt(e, seit_ts, exe_namen)) continue;
        if (!bester || *e.zeit_ts > *bester->zeit_ts) bester = std::move(e);
      }
      if (bester) return bester;
    } catch (...) {
    }
  }
  return std::nullopt;
}

std::optional<Eintrag> ereignis_lesen(double seit_ts, const std::vector<std::string>& exe_namen) noexcept {
  try {
    std::vector<Eintrag> kandidaten;
    const std::function<std::string()> wege[] = {_wevtutil_holen, _powershell_holen};
    for (std::size_t weg = 0; weg < 2 && kandidaten.empty(); ++weg) {
      std::string text;
      try {
        text = wege[weg]();
      } catch (...) {
        continue;
      }
      if (getrimmt(text).empty()) continue;
      for (auto& e : _parse_eintraege(text)) {
        // PowerShell's listing prints no date line: a record of that road
        // without a time could be any old crash.
        if (weg == 1 && !_zeit_von(e)) continue;
        if (_passt(e, seit_ts, exe_namen)) kandidaten.push_back(std::move(e));
      }
    }
    if (auto h = _haenger_lesen(seit_ts, exe_namen)) kandidaten.push_back(std::move(*h));
    std::optional<Eintrag> bester;
    double beste_zeit = 0;
    for (auto& e : kandidaten) {
      double zeit = _zeit_von(e).value_or(0);
      if (!bester || zeit > beste_zeit) {
        bester = e;
        beste_zeit = zeit;
      }
    }
    return bester;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quorvel::absturz
