// The log summary of the diagnostic package: what a log says in counters and
// fixed features, never in its own words.
#include <algorithm>
#include <map>
#include <set>

#include "core/json_text.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "watch/diagnose_datenschutz.h"
#include "watch/fehlermelder.h"

namespace quorvel::diagnose_datenschutz {
namespace {

std::string u8(std::u32string_view s) { return text::to_utf8(s); }

// Entries by count, highest first, ties in the order of first occurrence.
Json gezaehlt(const std::vector<std::pair<std::string, long long>>& eintraege, std::size_t hoechstens) {
  std::vector<std::pair<std::string, long long>> sortiert = eintraege;
  std::stable_sort(sortiert.begin(), sortiert.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (sortiert.size() > hoechstens) sortiert.resize(hoechstens);
  Json out = Json::object();
  for (const auto& [k, n] : sortiert) out[k] = n;
  return out;
}

void zaehlen(std::vector<std::pair<std::string, long long>>& liste, const std::string& key) {
  auto it = std::find_if(liste.begin(), liste.end(), [&](const auto& e) { return e.first == key; });
  if (it == liste.end()) {
    liste.emplace_back(key, 1);
  } else {
    ++it->second;
  }
}

}  // namespace

bool _ausnahmeklasse(std::string_view name) {
  // The classes the stack traces in the logs name without a module. No module
  // of the program is loaded by name, so a qualified name never counts.
  static const std::set<std::string, std::less<>> EINGEBAUT{
      "ArithmeticError", "AssertionError", "AttributeError", "BaseException", "BlockingIOError", "BrokenPipeError",
      "BufferError", "ChildProcessError", "ConnectionAbortedError", "ConnectionError", "ConnectionRefusedError",
      "ConnectionResetError", "DeprecationWarning", "EOFError", "Exception", "FileExistsError", "FileNotFoundError",
      "FloatingPointError", "GeneratorExit", "ImportError", "IndentationError", "IndexError", "InterruptedError",
      "IsADirectoryError", "KeyError", "KeyboardInterrupt", "LookupError", "MemoryError", "ModuleNotFoundError",
      "NameError", "NotADirectoryError", "NotImplementedError", "OSError", "OverflowError", "PermissionError",
      "ProcessLookupError", "RecursionError", "ReferenceError", "ResourceWarning", "RuntimeError", "RuntimeWarning",
      "StopIteration", "SyntaxError", "SystemError", "SystemExit", "TabError", "TimeoutError", "TypeError",
      "UnboundLocalError", "UnicodeDecodeError", "UnicodeEncodeError", "UnicodeError", "UserWarning", "ValueError",
      "Warning", "ZeroDivisionError"};
  return EINGEBAUT.count(name) != 0;
}

std::string protokoll(std::string_view roh) {
  const std::u32string text = text::from_utf8(roh);
  static const text::Regex CODE(U"(?<![A-Za-z0-9])[A-Z]-[0-9]{3}(?![A-Za-z0-9])");
  static const text::Regex ENDE(U"Beendigungscode\\s*\\(?\\s*(-?\\d{1,10})");
  static const text::Regex DIKTAT(
      U"diktat_ende: ([0-9]{4}-[0-9]{6}-[0-9]{1,9}) ([a-z_]{1,24}) ([A-Z]-[0-9]{3})(?![A-Za-z0-9])");
  static const text::Regex RAHMEN(
      U"File \"([^\"\\r\\n]{1,400})\", line ([0-9]{1,7}),? in ([A-Za-z_<>][A-Za-z0-9_<>]{0,80})");
  static const text::Regex KLASSE(
      U"^([A-Za-z_][A-Za-z0-9_]{0,60}(?:\\.[A-Za-z_][A-Za-z0-9_]{0,60}){0,4})(?::[ \\t]|:?[ \\t]*\\r?$)",
      text::RegexOptions{.multiline = true});

  const auto codes_alle = CODE.find_all(text);
  std::set<std::string> verschieden;
  for (const auto& m : codes_alle) verschieden.insert(u8(m.str()));
  std::vector<std::string> liste(verschieden.begin(), verschieden.end());
  if (liste.size() > 100) liste.resize(100);
  const std::set<std::string> in_liste(liste.begin(), liste.end());

  std::vector<std::string> feste;
  for (const char* name : {"MemoryError", "RuntimeError", "ValueError", "OSError", "TypeError", "ImportError",
                           "FileNotFoundError"}) {
    const auto& rx = text::Regex::cached(std::u32string(U"(?<![\\p{L}\\p{N}_])") +
                                         text::from_utf8(name) + U"(?![\\p{L}\\p{N}_])");
    if (rx.search(text)) feste.emplace_back(name);
  }

  Json anzahl = Json::object();
  for (const auto& m : codes_alle) {
    std::string c = u8(m.str());
    if (!in_liste.count(c)) continue;
    anzahl[c] = anzahl.value(c, 0) + 1;
  }

  Json enden = Json::array();
  std::set<long long> gesehen;
  for (const auto& m : ENDE.find_all(text)) {
    long long wert = std::stoll(u8(m.str(1)));
    if (gesehen.insert(wert).second && enden.size() < 20) enden.push_back(wert);
  }

  Json diktate = Json::array();
  for (const auto& m : DIKTAT.find_all(text)) diktate.push_back(Json::array({u8(m.str(1)), u8(m.str(2)), u8(m.str(3))}));
  if (diktate.size() > 200) diktate.erase(diktate.begin(), diktate.end() - 200);

  Json stellen = Json::object();
  try {
    std::vector<std::pair<std::string, long long>> orte;
    for (const auto& m : RAHMEN.find_all(text)) {
      std::string ort = fehlermelder::stelle(u8(m.str(1)), u8(m.str(3)), std::stoi(u8(m.str(2))));
      if (!ort.empty() && fehlermelder::kennung_ok("x:" + ort)) zaehlen(orte, ort);
    }
    stellen = gezaehlt(orte, 50);
  } catch (...) {
    stellen = Json::object();
  }

  std::vector<std::pair<std::string, long long>> klassen;
  for (const auto& m : KLASSE.find_all(text)) {
    std::string name = u8(m.str(1));
    if (_ausnahmeklasse(name)) zaehlen(klassen, name);
  }

  Json out;
  out["format"] = 3;
  out["zeilen"] = roh.empty() ? 0 : text::zeilen(roh).size();
  out["fehlercodes"] = liste;
  out["fehlercodes_anzahl"] = anzahl;
  out["beendigungscodes"] = enden;
  out["ausnahmeklassen"] = feste;
  out["ausnahmen_anzahl"] = gezaehlt(klassen, 30);
  out["diktate"] = diktate;
  out["stellen"] = stellen;
  out["freitext_entfernt"] = true;
  return json_text::dump(out, json_text::DumpOptions{.ensure_ascii = false});
}

}  // namespace quorvel::diagnose_datenschutz
