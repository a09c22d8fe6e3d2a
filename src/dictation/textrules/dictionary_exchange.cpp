#include <nlohmann/json.hpp>

#include <system_error>
#include <unordered_set>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "dictation/textrules/dictionary_csv.h"
#include "dictation/textrules/dictionary_intern.h"
#include "dictation/textrules/dictionary_store.h"

// The dictionary as CSV: replacements, terms and blockwords, nothing else.
namespace quorvel::dictionary {
namespace {

// Reading stops after this many unreadable records; what was merged stays.
constexpr int MAX_UEBERSPRUNGEN = 10000;

const std::vector<std::string> CSV_HEADER = {"type", "source", "target"};

std::string getrimmt(std::string_view s) { return text::to_utf8(text::strip(text::from_utf8(s))); }
std::string klein(std::string_view s) { return text::to_utf8(text::lower(text::from_utf8(getrimmt(s)))); }

std::string als_string(const Record& wert) { return wert.is_string() ? wert.get<std::string>() : wert.dump(); }

void liste_ausgeben(std::string& out, const Record& data, const char* key, const char* typ) {
  const auto it = data.find(key);
  if (it == data.end() || !it->is_array()) return;
  for (const auto& e : *it) out += csv::zeile({typ, als_string(e), ""});
}

bool ist_header(const std::vector<std::string>& f) {
  return f.size() >= 3 && klein(f[0]) == CSV_HEADER[0] && klein(f[1]) == CSV_HEADER[1] &&
         klein(f[2]) == CSV_HEADER[2];
}

std::unordered_set<std::string> menge(const Record& liste) {
  std::unordered_set<std::string> out;
  for (const auto& e : liste) {
    if (e.is_string()) out.insert(e.get<std::string>());
  }
  return out;
}

struct Mischung {
  Record& data;
  std::unordered_set<std::string> known = menge(data["terms"]);
  std::unordered_set<std::string> known_b = menge(data["blockwords"]);

  void satz(const std::vector<std::string>& f) {
    if (f.empty() || ist_header(f)) return;
    const std::string typ = klein(f[0]);
    const std::string src = f.size() > 1 ? getrimmt(f[1]) : "";
    const std::string dst = f.size() > 2 ? getrimmt(f[2]) : "";
    if (src.empty()) return;
    if (typ == "replacement" && !dst.empty()) {
      data["replacements"][src] = dst;
    } else if (typ == "term" && known.insert(src).second) {
      data["terms"].push_back(src);
    } else if (typ == "block" && known_b.insert(src).second) {
      data["blockwords"].push_back(src);
    }
  }
};

}  // namespace

std::string to_csv(const Record* data) {
  Record geladen;
  if (data == nullptr || (data->is_object() && data->empty())) {
    geladen = load();
    data = &geladen;
  }
  std::string out = csv::zeile(CSV_HEADER);
  if (!data->is_object()) return out;
  if (const auto it = data->find("replacements"); it != data->end() && it->is_object()) {
    for (const auto& [quelle, ziel] : it->items()) out += csv::zeile({"replacement", quelle, als_string(ziel)});
  }
  liste_ausgeben(out, *data, "terms", "term");
  liste_ausgeben(out, *data, "blockwords", "block");
  return out;
}

Record from_csv(std::string_view text, Record* data) {
  Record neu = Record::object();
  Record& ziel = data != nullptr ? *data : neu;
  if (!ziel.is_object()) ziel = Record::object();
  ergaenze(ziel);
  // A key of another shape could take no entries.
  typen_richten(ziel);
  Mischung mischung{ziel};
  csv::Leser leser(text);
  int uebersprungen = 0;
  while (auto satz = leser.naechster()) {
    if (satz->lesbar) {
      mischung.satz(satz->felder);
    } else if (++uebersprungen > MAX_UEBERSPRUNGEN) {
      break;
    }
  }
  return ziel;
}

std::filesystem::path export_to(const std::filesystem::path& path, const Record* data) {
  if (auto ec = atomic_file::replace(path, to_csv(data))) throw std::system_error(ec, "Export fehlgeschlagen");
  return path;
}

Record import_from(const std::filesystem::path& path, Record* data) {
  std::string roh;
  if (auto ec = file_ops::read(path, roh)) throw std::system_error(ec, "Import nicht lesbar");
  Record geladen;
  if (data == nullptr) {
    geladen = load();
    data = &geladen;
  }
  Record merged = from_csv(csv::dekodieren(roh), data);
  save(merged);
  return merged;
}

}  // namespace quorvel::dictionary
