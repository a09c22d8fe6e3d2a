// The user's own voice-print model: checked once when chosen, remembered
// by path, size and digest in a small file, never copied or changed.

#include "platform/onnx.h"

#include <filesystem>
#include <system_error>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_lose.h"
#include "core/json_text.h"
#include "core/json_wert.h"
#include "core/paths_shared.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "core/zufall.h"
#include "files/sprecher/modelle.h"

namespace quorvel::sprecher::modelle {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t MERKMALE = 80;

std::string getrimmt(std::string_view s) { return text::to_utf8(text::strip(text::from_utf8(s))); }

Ort::Env& umgebung() {
  static Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "sprecher");
  return env;
}

class OnnxGeladen final : public GeladenesModell {
 public:
  explicit OnnxGeladen(const std::string& p) {
    Ort::SessionOptions o;
    o.SetLogSeverityLevel(3);
    o.SetIntraOpNumThreads(1);
    sess_ = Ort::Session(umgebung(), p.c_str(), o);
  }

  std::vector<Dimension> eingabe_form() const override {
    std::vector<Dimension> aus;
    try {
      if (sess_.GetInputCount() == 0) return aus;
      // The shape view lives in the type info: both are kept.
      const Ort::TypeInfo typ = sess_.GetInputTypeInfo(0);
      const auto info = typ.GetTensorTypeAndShapeInfo();
      const auto form = info.GetShape();
      std::vector<const char*> namen(form.size(), nullptr);
      info.GetSymbolicDimensions(namen.data(), namen.size());
      for (std::size_t i = 0; i < form.size(); ++i) aus.push_back({form[i], namen[i] ? namen[i] : ""});
    } catch (...) {
      aus.clear();
    }
    return aus;
  }

  std::map<std::string, std::string> metadaten() const override {
    std::map<std::string, std::string> aus;
    try {
      Ort::AllocatorWithDefaultOptions alloc;
      const Ort::ModelMetadata m = sess_.GetModelMetadata();
      for (const auto& k : m.GetCustomMetadataMapKeysAllocated(alloc)) {
        const auto w = m.LookupCustomMetadataMapAllocated(k.get(), alloc);
        aus[k.get()] = w ? w.get() : "";
      }
    } catch (...) {
      aus.clear();
    }
    return aus;
  }

 private:
  Ort::Session sess_{nullptr};
};

Pruefung nein(const char* code) {
  Pruefung p;
  p.code = code;
  return p;
}

}  // namespace

std::unique_ptr<GeladenesModell> _onnx_laden(const std::string& p) {
  if (!platform::onnx_bereit()) throw LaufzeitFehlt("ONNX Runtime nicht ladbar");
  return std::make_unique<OnnxGeladen>(p);
}

std::string _eigen_ablage() {
  const char* w = std::getenv(std::string(UMGEBUNG).c_str());
  if (std::string u = getrimmt(w ? w : ""); !u.empty()) return u;
  try {
    return (paths::data_root() / "models" / "sprecher").string();
  } catch (...) {
    return modell_ordner();
  }
}

std::string _eigen_json() { return (fs::path(_eigen_ablage()) / EIGEN_DATEI).string(); }

Pruefung eigenes_pruefen(const std::string& roh, const Laden& laden) {
  const std::string p = getrimmt(roh);
  std::error_code ec;
  if (p.empty() || !fs::is_regular_file(p, ec)) return nein("keine_datei");
  if (!text::lower_utf8(p).ends_with(".onnx")) return nein("keine_onnx");
  const std::uintmax_t groesse = fs::file_size(p, ec);
  if (ec) return nein("keine_datei");
  if (groesse < EIGEN_MIN_BYTES) return nein("kaputt");
  std::vector<Dimension> form;
  std::map<std::string, std::string> meta;
  try {
    const auto modell = (laden ? laden : Laden(&_onnx_laden))(p);
    if (!modell) return nein("kaputt");
    form = modell->eingabe_form();
    meta = modell->metadaten();
  } catch (const LaufzeitFehlt&) {
    return nein("paket_fehlt");
  } catch (...) {
    return nein("kaputt");
  }
  if (form.size() != 3) return nein("kaputt");
  const Dimension& letzte = form.back();
  if (letzte.wert != MERKMALE && !(letzte.wert < 0 && letzte.name == "80")) return nein("kaputt");

  const std::string digest = sha256_datei(p);
  std::optional<std::pair<std::string, Eintrag>> bekannt;
  for (const auto& [k, e] : MODELLE())
    if (e.art == "stimme" && !e.sha256.empty() && e.sha256 == digest) {
      bekannt.emplace(k, e);
      break;
    }
  double skala = 1.0;
  bool cmn = true;
  if (bekannt) {
    skala = bekannt->second.skala.value_or(1.0);
    cmn = bekannt->second.cmn.value_or(true);
  } else if (const auto it = meta.find("framework");
             it != meta.end() && text::lower_utf8(it->second).find("wespeaker") != std::string::npos) {
    skala = 32768.0;
    cmn = false;
  }
  Pruefung ok;
  ok.ok = true;
  Json& r = ok.info;
  r["pfad"] = fs::absolute(p).string();
  r["name"] = bekannt ? bekannt->second.name : fs::path(p).filename().string();
  r["groesse"] = groesse;
  r["sha256"] = digest;
  r["bekannt"] = bekannt ? Json(bekannt->first) : Json();
  r["quelle"] = bekannt ? bekannt->second.quelle : std::string();
  r["skala"] = skala;
  r["cmn"] = cmn;
  return ok;
}

std::pair<bool, std::string> eigenes_setzen(const std::string& p, const Laden& laden) {
  const Pruefung pr = eigenes_pruefen(p, laden);
  if (!pr.ok) return {false, pr.code};
  const fs::path ziel = _eigen_json();
  if (const auto ec = file_ops::create_directories(ziel.parent_path())) throw std::system_error(ec, "eigenes-modell");
  json_text::DumpOptions form;
  form.indent = 1;
  form.ensure_ascii = false;
  atomic_file::Options o;
  o.partial = ziel.parent_path() / (".eigen-" + zufall::hex(8) + ".tmp");
  o.partial_exclusive = true;
  if (const auto ec = atomic_file::replace(ziel, json_text::dump(pr.info, form), o))
    throw std::system_error(ec, "eigenes-modell");
  return {true, ""};
}

void eigenes_entfernen() noexcept {
  try {
    (void)file_ops::remove(_eigen_json());
  } catch (...) {
    // Forgetting never fails the caller; the write lock's refusal included.
  }
}

std::optional<Json> eigenes() noexcept {
  try {
    std::string roh;
    if (file_ops::read(_eigen_json(), roh)) return std::nullopt;
    Json r = json_text::parse_or_discarded(roh);
    if (!r.is_object() || !r.contains("pfad") || !json_wert::wahr(r["pfad"])) return std::nullopt;
    bool bereit = false;
    if (r["pfad"].is_string()) {
      long long soll = -1;
      if (r.contains("groesse")) soll = r["groesse"].is_null() ? -1 : json_lose::als_ganz(r["groesse"]).value_or(-1);
      std::error_code ec;
      const auto ist = fs::file_size(r["pfad"].get<std::string>(), ec);
      bereit = !ec && soll >= 0 && static_cast<std::uintmax_t>(soll) == ist;
    }
    r["status"] = bereit ? "bereit" : "fehlt";
    return r;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quorvel::sprecher::modelle
