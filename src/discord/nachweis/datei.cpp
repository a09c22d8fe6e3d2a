#include "discord/nachweis/datei.h"

#include <algorithm>
#include <set>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"

namespace quorvel::discord_einrichtung {

namespace {

namespace fs = std::filesystem;

std::recursive_mutex& nachweis_lock() {
  static std::recursive_mutex m;
  return m;
}

// Only touched under nachweis_lock().
std::set<std::string>& gesperrt() {
  static std::set<std::string> s;
  return s;
}

}  // namespace

std::string evidence_key(const fs::path& pfad) {
  std::error_code ec;
  fs::path absolut = fs::absolute(pfad, ec);
  if (ec) absolut = pfad;
  std::string text = absolut.lexically_normal().string();
  std::replace(text.begin(), text.end(), '/', '\\');
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

EvidenceReadGuard::EvidenceReadGuard(const fs::path& pfad) : lock_(nachweis_lock()) {
  usable_ = !gesperrt().contains(evidence_key(pfad));
}

std::string evidence_text(const nlohmann::ordered_json& daten) {
  json_text::DumpOptions form;
  form.ensure_ascii = false;
  return json_text::dump(daten, form);
}

std::error_code write_evidence_file(const fs::path& pfad, const nlohmann::ordered_json& daten) {
  // Formed before anything is touched: a value that cannot be written leaves
  // the file and the folder as they were.
  const std::string bytes = evidence_text(daten);
  if (pfad.has_parent_path()) {
    if (const auto ec = file_ops::create_directories(pfad.parent_path())) return ec;
  }
  return atomic_file::replace(pfad, bytes);
}

bool write_evidence(const fs::path& pfad, const nlohmann::ordered_json& daten) {
  const std::lock_guard lock(nachweis_lock());
  if (write_evidence_file(pfad, daten)) return false;
  gesperrt().erase(evidence_key(pfad));
  return true;
}

bool persist_evidence(const fs::path& pfad, const std::function<bool()>& schreiben) {
  const std::lock_guard lock(nachweis_lock());
  const std::string schluessel = evidence_key(pfad);
  gesperrt().insert(schluessel);
  const bool ok = schreiben();
  if (ok) gesperrt().erase(schluessel);
  return ok;
}

bool ist_wahr(const nlohmann::ordered_json& objekt, const char* schluessel) {
  if (!objekt.is_object()) return false;
  const auto it = objekt.find(schluessel);
  return it != objekt.end() && it->is_boolean() && it->get<bool>();
}

bool ist_text(const nlohmann::ordered_json& objekt, const char* schluessel, const char* wert) {
  if (!objekt.is_object()) return false;
  const auto it = objekt.find(schluessel);
  return it != objekt.end() && it->is_string() && it->get_ref<const std::string&>() == wert;
}

}  // namespace quorvel::discord_einrichtung
