// The job file: where it lies, its one byte form, how a record is read with
// validation and written with confirmation, and the two values the job
// stores to compare across the restart.

#include <charconv>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/paths.h"
#include "core/sha256.h"
#include "core/zufall.h"
#include "update/app_update/app_update.h"
#include "models/asr_policy.h"

namespace quorvel::app_update {
namespace {

bool ziffer(char c) { return c >= '0' && c <= '9'; }

// One group of ASCII digits starting at `pos`; none when there is none or
// it does not fit.
std::optional<std::uint64_t> gruppe(std::string_view text, std::size_t& pos) {
  const std::size_t anfang = pos;
  while (pos < text.size() && ziffer(text[pos])) ++pos;
  if (pos == anfang) return std::nullopt;
  std::uint64_t wert = 0;
  const auto [ende, fehler] = std::from_chars(text.data() + anfang, text.data() + pos, wert);
  if (fehler != std::errc() || ende != text.data() + pos) return std::nullopt;
  return wert;
}

bool gueltig(const Json& r) {
  if (!r.is_object()) return false;
  const auto schema = r.find("schema");
  if (schema == r.end() || !schema->is_number() || schema->get<double>() != 1.0) return false;
  const auto id = r.find("id");
  if (id == r.end() || !id->is_string()) return false;
  const std::string& text = id->get_ref<const std::string&>();
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!ziffer(c) && !(c >= 'a' && c <= 'f')) return false;
  }
  const auto version = r.find("version");
  if (version == r.end() || version_tuple(*version).empty()) return false;
  const auto pelko = r.find("includes_pelko");
  return pelko != r.end() && pelko->is_boolean();
}

Json oder_null(const std::optional<std::string>& wert) { return wert ? Json(*wert) : Json(); }

}  // namespace

std::filesystem::path job_path() { return paths::nutzerordner("LOCALAPPDATA", "Quorvel") / "app-update.json"; }

Tupel version_tuple(const Json& wert) {
  const std::string text = wert.is_null() ? std::string() : json_wert::als_text(wert);
  std::size_t pos = 0;
  Tupel tupel;
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != '.') return {};
      ++pos;
    }
    const auto zahl = gruppe(text, pos);
    if (!zahl) return {};
    tupel.push_back(*zahl);
  }
  if (pos == text.size()) return tupel;
  if (text[pos] != '-' && text[pos] != '+') return {};
  if (text.find('\n', pos) != std::string::npos) return {};
  return tupel;
}

std::string model_fingerprint(const config::Quelle& cfg) {
  const models_catalog::Eintrag& e = asr_policy::entry(cfg, true);
  Json dateien;
  if (e.ct2_files) {
    dateien = Json::array();
    for (const auto& [name, pin] : *e.ct2_files) dateien.push_back(name);
  }
  Json backend = cfg.get("backend", nullptr);
  if (backend.is_null()) backend = "whispercpp";
  const Json objekt = {{"model_id", e.model_id},          {"ggml_sha256", e.ggml_sha256},
                       {"ggml_size", e.ggml_size},         {"ct2_repo", oder_null(e.ct2_repo)},
                       {"ct2_revision", oder_null(e.ct2_revision)}, {"ct2_files", dateien},
                       {"backend", backend}};
  return sha256::hex(json_text::dump(objekt, {.indent = -1,
                                              .ensure_ascii = true,
                                              .sort_keys = true,
                                              .item_separator = ", ",
                                              .key_separator = ": "}));
}

JobStore::JobStore(std::optional<std::filesystem::path> p) : path(p ? *p : job_path()) {}

Json JobStore::read() {
  std::lock_guard sperre(lock_);
  return lesen_unter_sperre();
}

Json JobStore::lesen_unter_sperre() {
  try {
    std::string text;
    if (file_ops::read(path, text)) return Json::object();
    Json r = json_text::parse(text);
    return gueltig(r) ? r : Json::object();
  } catch (const std::exception&) {
    return Json::object();
  }
}

void JobStore::write(const Json& record) {
  std::lock_guard sperre(lock_);
  if (const std::error_code fehler = file_ops::create_directories(path.parent_path())) {
    throw std::system_error(fehler, "Auftragsordner");
  }
  const std::string text = json_text::dump(record, {.indent = -1,
                                                    .ensure_ascii = false,
                                                    .sort_keys = true,
                                                    .item_separator = ", ",
                                                    .key_separator = ": "});
  atomic_file::Options wie;
  wie.partial = path.parent_path() / (path.filename().string() + "." + zufall::uuid4_hex() + ".tmp");
  if (const std::error_code fehler = atomic_file::replace(path, text, wie)) {
    throw std::system_error(fehler, "Auftragsdatei");
  }
  if (!json_text::equal_ignoring_order(lesen_unter_sperre(), record)) throw NichtBestaetigt();
}

}  // namespace quorvel::app_update
