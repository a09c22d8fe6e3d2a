#include "files/sprecher/modelle.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/gerundet.h"
#include "core/http_client.h"
#include "core/paths.h"
#include "core/paths_shared.h"
#include "core/sha256.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/zufall.h"

namespace quorvel::sprecher::modelle {

namespace fs = std::filesystem;

namespace {

constexpr double DOWNLOAD_FRIST_S = 60.0;
constexpr const char* SHERPA = "https://github.com/k2-fsa/sherpa-onnx/releases/download/speaker-recongition-models/";

Katalog eingebaut() {
  Katalog k;
  Eintrag seg;
  seg.art = "segmentierung";
  seg.name = "pyannote segmentation-3.0";
  seg.datei = "pyannote-segmentation-3.0.onnx";
  seg.url = "https://huggingface.co/csukuangfj/sherpa-onnx-pyannote-segmentation-3-0/resolve/main/model.onnx";
  seg.url_ersatz =
      "https://github.com/k2-fsa/sherpa-onnx/releases/download/speaker-segmentation-models/"
      "sherpa-onnx-pyannote-segmentation-3-0.tar.bz2";
  seg.quelle = "https://huggingface.co/pyannote/segmentation-3.0";
  seg.version = "3.0 (ONNX k2-fsa, Okt. 2024)";
  seg.groesse = 5992913;
  seg.lizenz = "MIT";
  seg.urheber = "CNRS, pyannote (Hervé Bredin)";
  seg.license_verified = true;
  seg.lizenz_geprueft = "2026-11-18";
  k.emplace_back(SEGMENTIERUNG, seg);

  auto stimme = [](std::string name, std::string datei, std::string quelle, std::string version,
                   std::uintmax_t groesse, std::string lizenz, std::string urheber, double skala, bool cmn) {
    Eintrag e;
    e.art = "stimme";
    e.name = std::move(name);
    e.url = SHERPA + datei;
    e.datei = std::move(datei);
    e.quelle = std::move(quelle);
    e.version = std::move(version);
    e.groesse = groesse;
    e.lizenz = std::move(lizenz);
    e.urheber = std::move(urheber);
    e.license_verified = false;
    e.ausgeliefert = false;
    e.lizenz_geprueft = "2026-11-18";
    e.skala = skala;
    e.cmn = cmn;
    return e;
  };
  k.emplace_back("campplus-zh-en",
                 stimme("3D-Speaker CAM++ (zh/en, 200k Sprecher)",
                        "3dspeaker_speech_campplus_sv_zh_en_16k-common_advanced.onnx",
                        "https://www.modelscope.cn/models/iic/speech_campplus_sv_zh_en_16k-common_advanced",
                        "common_advanced (ONNX k2-fsa)", 28281164, "Apache-2.0", "Alibaba Speech Lab (3D-Speaker)",
                        1.0, true));
  k.emplace_back("wespeaker-resnet34",
                 stimme("WeSpeaker ResNet34 (VoxCeleb)", "wespeaker_en_voxceleb_resnet34.onnx",
                        "https://github.com/wenet-e2e/wespeaker/blob/master/docs/pretrained.md",
                        "voxceleb_resnet34 (ONNX WeSpeaker)", 26534365, "CC-BY-4.0",
                        "WeNet Open Source Community (WeSpeaker), trainiert auf VoxCeleb", 32768.0, false));
  k.emplace_back("eres2netv2-zh",
                 stimme("3D-Speaker ERes2NetV2 (zh, 200k Sprecher)",
                        "3dspeaker_speech_eres2netv2_sv_zh-cn_16k-common.onnx",
                        "https://www.modelscope.cn/models/iic/speech_eres2netv2_sv_zh-cn_16k-common",
                        "common (ONNX k2-fsa)", 71441526, "Apache-2.0", "Alibaba Speech Lab (3D-Speaker)", 1.0, true));
  return k;
}

std::mutex katalog_mutex;
std::shared_ptr<const Katalog>& katalog_zeiger() {
  static std::shared_ptr<const Katalog> k = std::make_shared<const Katalog>(eingebaut());
  return k;
}

std::shared_ptr<const Katalog> katalog() {
  const std::lock_guard l(katalog_mutex);
  return katalog_zeiger();
}

std::string umgebung_ordner() {
  const char* w = std::getenv(std::string(UMGEBUNG).c_str());
  return text::to_utf8(text::strip(text::from_utf8(w ? w : "")));
}

bool ist_regulaer(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

Json als_json(const Eintrag& e, bool mit_vorverarbeitung) {
  Json j = Json::object();
  j["art"] = e.art;
  j["name"] = e.name;
  j["datei"] = e.datei;
  j["url"] = e.url;
  if (e.url_ersatz) j["url_ersatz"] = *e.url_ersatz;
  j["quelle"] = e.quelle;
  j["version"] = e.version;
  j["groesse"] = e.groesse;
  j["sha256"] = e.sha256;
  j["lizenz"] = e.lizenz;
  j["urheber"] = e.urheber;
  j["license_verified"] = e.license_verified;
  if (e.ausgeliefert) j["ausgeliefert"] = *e.ausgeliefert;
  j["lizenz_geprueft"] = e.lizenz_geprueft;
  if (mit_vorverarbeitung && e.skala) j["skala"] = *e.skala;
  if (mit_vorverarbeitung && e.cmn) j["cmn"] = *e.cmn;
  return j;
}

class TextStrom : public Strom {
 public:
  explicit TextStrom(std::string t) : t_(std::move(t)) {}
  std::string lesen(std::size_t n) override {
    std::string s = t_.substr(pos_, n);
    pos_ += s.size();
    return s;
  }

 private:
  std::string t_;
  std::size_t pos_ = 0;
};

// The program's HTTP client: each wait bounded, the whole fetch not; a quit
// ends it through the client's own stop.
Oeffnen netz(std::uintmax_t groesse) {
  return [groesse](const std::string& url) -> std::unique_ptr<Strom> {
    http::Anfrage a;
    a.url = url;
    a.frist_s = DOWNLOAD_FRIST_S;
    a.gesamt_s = 0.0;
    a.stille_s = DOWNLOAD_FRIST_S;
    a.umgebungs_proxy = true;
    a.hoechstens_bytes = static_cast<std::size_t>(groesse) + 1;
    http::Antwort r = http::senden(a);
    http::status_pruefen(r);
    return std::make_unique<TextStrom>(std::move(r.body));
  };
}

double mb(std::uintmax_t bytes) { return zahl::gerundet(static_cast<double>(bytes) / 1000000.0, 1); }

}  // namespace

const Katalog& MODELLE() {
  // The tests swap the catalogue only between calls; a reference stays
  // valid while the process-wide pointer holds it.
  return *katalog();
}

void katalog_fuer_tests(std::optional<Katalog> k) {
  const std::lock_guard l(katalog_mutex);
  katalog_zeiger() = std::make_shared<const Katalog>(k ? std::move(*k) : eingebaut());
}

const Eintrag& eintrag(std::string_view kennung) {
  for (const auto& [k, e] : MODELLE())
    if (k == kennung) return e;
  throw std::out_of_range("kein Sprechermodell");
}

std::string modell_ordner() {
  if (std::string u = umgebung_ordner(); !u.empty()) return u;
  try {
    const std::string eigen = (paths::data_root() / "models" / "sprecher").string();
    const std::string gemeinsam = paths::gemeinsam_fuer("models/sprecher");
    const std::string seg = eintrag(SEGMENTIERUNG).datei;
    return paths::waehle(eigen, gemeinsam, [&](const std::string& o) { return ist_regulaer(fs::path(o) / seg); });
  } catch (...) {
    return (paths::app_root() / "models" / "sprecher").string();
  }
}

std::string pfad(std::string_view kennung, const std::string& ordner) {
  if (kennung == EIGEN) {
    const auto e = eigenes();
    return e && (*e)["pfad"].is_string() ? (*e)["pfad"].get<std::string>() : std::string();
  }
  const Eintrag& e = eintrag(kennung);
  return (fs::path(ordner.empty() ? modell_ordner() : ordner) / e.datei).string();
}

std::vector<std::string> fehlende(std::string_view stimme, const std::string& ordner) {
  std::vector<std::string> aus;
  for (const std::string_view k : {SEGMENTIERUNG, stimme}) {
    if (k == EIGEN) {
      const auto e = eigenes();
      if (!e || (*e)["status"] != "bereit") aus.emplace_back(k);
      continue;
    }
    const std::uintmax_t soll = eintrag(k).groesse;
    std::error_code ec;
    const auto ist = fs::file_size(pfad(k, ordner), ec);
    if (ec || ist != soll) aus.emplace_back(k);
  }
  return aus;
}

std::string sha256_datei(const std::string& p) {
  sha256::Stream s;
  if (const auto ec = file_ops::read_each(p, BLOCK, [&](std::string_view b) { s.update(b); }))
    throw std::system_error(ec, "sha256");
  return s.hex();
}

std::vector<std::pair<std::string, bool>> pruefen(std::string_view stimme, const std::string& ordner) {
  std::vector<std::pair<std::string, bool>> aus;
  for (const std::string_view k : {SEGMENTIERUNG, stimme}) {
    std::string soll;
    if (k == EIGEN) {
      const auto e = eigenes();
      if (e && (*e).contains("sha256") && (*e)["sha256"].is_string()) soll = (*e)["sha256"].get<std::string>();
    } else {
      soll = eintrag(k).sha256;
    }
    bool ok = false;
    if (!soll.empty()) {
      try {
        ok = sha256_datei(pfad(k, ordner)) == soll;
      } catch (const std::system_error&) {
        ok = false;
      }
    }
    aus.emplace_back(k, ok);
  }
  return aus;
}

std::string herunterladen(std::string_view kennung, const std::string& ordner, const Oeffnen& oeffnen,
                          const Fortschritt& fortschritt) {
  if (kennung == EIGEN) throw std::out_of_range("kein Sprechermodell");
  const Eintrag e = eintrag(kennung);
  if (e.ausgeliefert == false)
    throw std::system_error(std::make_error_code(std::errc::permission_denied), "nicht_ausgeliefert");
  // A digest that is not pinned yet is never asked for.
  if (e.sha256.empty()) throw std::invalid_argument("sha256_fehlt");
  const fs::path ziel_ordner = ordner.empty() ? modell_ordner() : ordner;
  if (const auto ec = file_ops::create_directories(ziel_ordner)) throw std::system_error(ec, "sprecher-modelle");
  const fs::path ziel = ziel_ordner / e.datei;
  if (ist_regulaer(ziel)) {
    try {
      if (sha256_datei(ziel.string()) == e.sha256) return ziel.string();
    } catch (const std::system_error&) {
      // Unreadable: fetched anew below.
    }
  }
  const std::unique_ptr<Strom> strom = (oeffnen ? oeffnen : netz(e.groesse))(e.url);
  sha256::Stream digest;
  std::string bytes;
  std::uintmax_t n = 0;
  for (;;) {
    const std::string b = strom->lesen(BLOCK);
    if (b.empty()) break;
    // More than the model's size can never match its digest.
    if (n + b.size() > e.groesse) throw std::invalid_argument("sha256_falsch");
    digest.update(b);
    bytes += b;
    n += b.size();
    if (fortschritt) fortschritt(n, e.groesse);
  }
  if (digest.hex() != e.sha256) throw std::invalid_argument("sha256_falsch");
  atomic_file::Options o;
  o.partial = ziel_ordner / (".laden-" + zufall::hex(8) + ".tmp");
  o.partial_exclusive = true;
  if (const auto ec = atomic_file::replace(ziel, bytes, o)) throw std::system_error(ec, "sprecher-modelle");
  return ziel.string();
}

bool laden_erlaubt() noexcept {
  try {
    return R2_FREIGEGEBEN || !paths::is_frozen();
  } catch (...) {
    return false;
  }
}

bool ausgeliefert(std::string_view kennung) noexcept {
  try {
    if (kennung == EIGEN) return false;
    return eintrag(kennung).ausgeliefert != false;
  } catch (...) {
    return false;
  }
}

std::string app_stimme() { return std::string(EIGEN); }

Json stimmen_status(std::string_view stimme_arg, const std::string& ordner) {
  const std::string stimme = stimme_arg.empty() ? app_stimme() : std::string(stimme_arg);
  const auto fehlt = fehlende(stimme, ordner);
  auto fehlt_k = [&](std::string_view k) { return std::find(fehlt.begin(), fehlt.end(), k) != fehlt.end(); };
  const bool seg_fehlt = fehlt_k(SEGMENTIERUNG);
  const bool stimme_fehlt = fehlt_k(stimme);
  Json zu_laden = Json::array();
  std::uintmax_t bytes = 0;
  for (const std::string& k : fehlt) {
    if (k != EIGEN && ausgeliefert(k)) {
      zu_laden.push_back(k);
      bytes += eintrag(k).groesse;
    }
  }
  const bool eigenes_noetig = stimme_fehlt && stimme == EIGEN;
  std::string zustand;
  if (fehlt.empty()) {
    zustand = "bereit";
  } else if (!zu_laden.empty()) {
    zustand = laden_erlaubt() ? "laden" : "nicht_ladbar";
  } else if (eigenes_noetig) {
    zustand = "eigenes";
  } else {
    zustand = "nicht_ladbar";
  }
  Json s = Json::object();
  s["zustand"] = zustand;
  s["bereit"] = fehlt.empty();
  s["zu_laden"] = std::move(zu_laden);
  s["zu_laden_mb"] = mb(bytes);
  s["schritte"] = Json::array({Json{{"id", "segmentierung"}, {"da", !seg_fehlt}}, Json{{"id", "stimme"}, {"da", !stimme_fehlt}}});
  s["eigenes_noetig"] = eigenes_noetig;
  return s;
}

Json anforderungen() {
  Json gemessen = Json::object();
  gemessen["datum"] = "2026-11-18";
  gemessen["geraet"] = "AMD Ryzen 7 7800X3D, 8 Kerne/16 Fäden, 31 GB RAM, Windows 11";
  gemessen["engine"] = "onnxruntime 1.27.0, nur Prozessor (kein GPU-Ausführer im Bau)";
  gemessen["download_mb"] = mb(eintrag(SEGMENTIERUNG).groesse + eintrag(STIMME).groesse);
  gemessen["echtzeitfaktor"] = Json{{"4_faeden_korpus", 0.085}, {"1_faden_korpus", 0.147}, {"4_faeden_30min", 0.095},
                                    {"4_faeden_60min", 0.052}};
  gemessen["spitzen_ram_mb"] =
      Json{{"4_faeden_korpus", 490.6}, {"1_faden_korpus", 455.1}, {"30min", 616.9}, {"60min", 727.2}};
  gemessen["vram_mb"] = nullptr;
  gemessen["sprecher_belegt_bis"] = 6;
  gemessen["der_mittel_automatisch"] = 0.183;
  gemessen["saetze_richtig_automatisch"] = 0.846;
  Json modelle = Json::object();
  for (const auto& [k, e] : MODELLE()) modelle[k] = als_json(e, false);
  Json a = Json::object();
  a["funktion"] = "sprechertrennung";
  a["modelle"] = std::move(modelle);
  a["standard"] = Json::array({SEGMENTIERUNG, STIMME});
  a["gemessen"] = std::move(gemessen);
  return a;
}

Json stimm_eintrag(std::string_view kennung) {
  if (kennung == EIGEN) return eigenes().value_or(Json::object());
  return als_json(eintrag(kennung), true);
}

}  // namespace quorvel::sprecher::modelle
