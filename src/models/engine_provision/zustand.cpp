#include "core/file_ops.h"
#include "core/json_text.h"
#include "models/engine_provision/engine_provision.h"
#include "models/engine_provision/gepinnt.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace quorvel::engine_provision {

std::string server_exe_path(const std::string& variant, bool pinned) {
  return (fs::path(pinned ? whisper_dir_gepinnt(variant) : whisper_dir()) / _EXE_NAME).string();
}

fs::path _marker_path(const std::string& base) {
  return fs::path(base.empty() ? whisper_dir() : base) / _INSTALLED_MARKER;
}

std::optional<Json> _read_marker() {
  try {
    std::string text;
    if (file_ops::read(_marker_path(), text)) return std::nullopt;
    return json_text::parse(text);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<std::string> _marker_variant() {
  auto marker = _read_marker();
  if (!marker || !marker->is_object()) return std::nullopt;
  auto it = marker->find("variant");
  if (it == marker->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool _members_present(const fs::path& base, const std::vector<std::string>& names) {
  return _fehlende_mitglieder(base, names).empty();
}

namespace {

// The member names of a marker list; absent when an entry is no text, so
// that a marker of unknown make never vouches for a folder.
std::optional<std::vector<std::string>> namen(const Json& liste) {
  std::vector<std::string> out;
  for (const auto& name : liste) {
    if (!name.is_string()) return std::nullopt;
    out.push_back(name.get<std::string>());
  }
  return out;
}

bool liste_da(const Json& liste) {
  auto names = namen(liste);
  return names && _members_present(whisper_dir(), *names);
}

}  // namespace

bool is_installed(const std::string& variant, bool pinned) {
  if (pinned) {
    try {
      Json spec = pinned_runtime_info(variant);
      auto [eigen, gemeinsam] = _pinned_candidates(variant, spec);
      for (const auto& kandidat : {eigen, gemeinsam}) {
        if (!kandidat.empty() && _pinned_ready(kandidat, variant, spec)) return true;
      }
    } catch (...) {
    }
    return false;
  }
  if (!_engine_da(fs::path(server_exe_path()).parent_path())) return false;
  auto marker = _read_marker();
  if (!marker) return true;
  if (marker->is_object()) {
    auto v = marker->find("variant");
    std::string m = v != marker->end() && v->is_string() ? v->get<std::string>() : "";
    if (!variant.empty() && !m.empty() && m != variant) return false;
    auto members = marker->find("members");
    if (members == marker->end() || !members->is_array() || members->empty()) return true;
    return liste_da(*members);
  }
  if (marker->is_array() && !marker->empty()) return liste_da(*marker);
  return true;
}

}  // namespace quorvel::engine_provision
