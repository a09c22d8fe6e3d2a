#include "update/update_pruefung.h"

#include "core/file_ops.h"
#include "core/sha256.h"
#include "core/text/utf8_text.h"

namespace quorvel::update_pruefung {
namespace {

bool leer(const Json& w) {
  return w.is_null() || (w.is_boolean() && !w.get<bool>()) || (w.is_string() && w.get_ref<const std::string&>().empty());
}

std::string textform(const Json& w) {
  if (leer(w)) return {};
  return w.is_string() ? w.get<std::string>() : w.dump();
}

}  // namespace

std::string Ergebnis::text() const { return "Ergebnis('" + stand + "', '" + grund + "')"; }

std::string normalisiere(const Json& summe) {
  std::string s = text::lower_ascii(text::strip_utf8(textform(summe)));
  if (s.size() != 64) return {};
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
  }
  return s;
}

std::string sha256_datei(const std::filesystem::path& pfad, std::size_t block) {
  sha256::Stream s;
  if (file_ops::read_each(pfad, block, [&s](std::string_view stueck) { s.update(stueck); })) return {};
  return s.hex();
}

std::string anker_fuer(const Json& aushang_info, const std::string& version) {
  if (!aushang_info.is_object()) return {};
  const auto p = aushang_info.find("pakete");
  if (p == aushang_info.end() || !p->is_object()) return {};
  const auto it = p->find(std::string(text::strip_utf8(version)));
  return it == p->end() ? std::string() : normalisiere(*it);
}

Ergebnis pruefe(const std::string& version, const std::filesystem::path& paket_pfad, const Json& feed_summe,
                const Json& aushang_info) {
  const std::string anker = anker_fuer(aushang_info, version);
  if (anker.empty()) return {UNGEPRUEFT, GRUND_KEIN_ANKER};
  const std::string feed = normalisiere(feed_summe);
  if (!feed.empty() && feed != anker) return {MANIPULIERT, GRUND_FEED};
  std::error_code ec;
  if (paket_pfad.empty() || !std::filesystem::is_regular_file(paket_pfad, ec)) return {UNGEPRUEFT, GRUND_FEHLT};
  const std::string echt = sha256_datei(paket_pfad);
  if (echt.empty()) return {UNGEPRUEFT, GRUND_UNLESBAR};
  if (echt != anker) return {MANIPULIERT, GRUND_DATEI};
  return {GEPRUEFT, ""};
}

std::string _feld(const Json& obj, std::initializer_list<const char*> namen) {
  if (!obj.is_object()) return {};
  for (const char* n : namen) {
    const auto it = obj.find(n);
    if (it != obj.end() && !leer(*it)) return textform(*it);
  }
  return {};
}

std::pair<std::filesystem::path, std::string> paket_aus_info(const Json& info,
                                                              const std::filesystem::path& pakete_ordner) {
  if (!info.is_object()) return {};
  const Json* release = nullptr;
  for (const char* n : {RELEASE_FELD, RELEASE_FELD_KLEIN}) {
    const auto it = info.find(n);
    if (it != info.end() && !it->is_null()) {
      release = &*it;
      break;
    }
  }
  if (!release) return {};
  const std::string datei = _feld(*release, {"FileName", "file_name"});
  const std::string summe = _feld(*release, {"SHA256", "sha256", "Sha256"});
  std::filesystem::path pfad;
  if (!datei.empty() && !pakete_ordner.empty()) {
    // Only the last component: a name with folder parts never leaves the folder.
    std::string name = datei;
    if (const auto pos = name.find_last_of("/\\"); pos != std::string::npos) name = name.substr(pos + 1);
    if (!name.empty() && name != "." && name != "..") pfad = pakete_ordner / name;
  }
  return {pfad, summe};
}

}  // namespace quorvel::update_pruefung
