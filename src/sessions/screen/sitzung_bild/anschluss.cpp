#include "sessions/screen/sitzung_bild/anschluss.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "core/file_ops.h"
#include "sessions/audio/sitzung_ton/wav_schreiber.h"
#include "sessions/screen/bild_aufnahme/aufnahme.h"
#include "sessions/screen/bild_aufnahme_daza/ton_schreiber.h"
#include "sessions/screen/bild_aufnahme_daza/vereine.h"
#include "sessions/screen/bild_kind/bild_kind.h"
#include "sessions/screen/bild_kind/kind_griff.h"
#include "sessions/screen/bild_kind/segmente.h"

namespace quorvel::sitzung_bild {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// AAC into "<pfad>.teil.m4a", moved onto `pfad` only when complete.
class AacZiel final : public sitzung::MischZiel {
 public:
  AacZiel(fs::path pfad, int rate, int kanaele)
      : ziel_(std::move(pfad)), teil_(ziel_.string() + ".teil.m4a"), w_(teil_, rate, kanaele) {}
  ~AacZiel() override {
    if (!fertig_) verwirf();
  }
  void schreibe(std::span<const float> block) override {
    const std::string roh = sitzung_ton::als_pcm16(block);
    w_.schreibe({reinterpret_cast<const std::uint8_t*>(roh.data()), roh.size()});
  }
  void fertig() override {
    w_.schliesse();
    w_.frei();
    if (auto ec = file_ops::rename(teil_, ziel_)) throw fs::filesystem_error("M4A nicht abgelegt", ziel_, ec);
    fertig_ = true;
  }
  void verwirf() override {
    w_.frei();
    (void)file_ops::remove(teil_);
    fertig_ = true;
  }
  int kbit() const override { return w_.bytes_je_s * 8 / 1000; }

 private:
  fs::path ziel_, teil_;
  bild_aufnahme_daza::TonSchreiber w_;
  bool fertig_ = false;
};

bild_aufnahme::Wahl wahl_aus(const ordered_json& w) {
  if (w.is_number_integer()) return static_cast<int>(w.get<std::int64_t>());
  if (w.is_string() && !w.get_ref<const std::string&>().empty()) return w.get<std::string>();
  return std::monostate{};
}

sitzung::Daten daten_aus(const nlohmann::json& d) {
  sitzung::Daten aus;
  if (!d.is_object()) return aus;
  for (const auto& [k, v] : d.items()) aus[k] = v.is_string() ? v.get<std::string>() : v.dump();
  return aus;
}

ordered_json geordnet(const nlohmann::json& j) { return ordered_json::parse(j.dump()); }

// The recorder in this process, as the session's video runner drives it.
class Lauf final : public sitzung::BildAufnahmeLauf {
 public:
  Lauf(const fs::path& stueck, const ordered_json& wahl, std::int64_t anfang, sitzung::Meldung melde) {
    bild_aufnahme::Einstellungen e;
    e.bildschirm = wahl_aus(wahl);
    e.anfang_100ns = anfang;
    e.auf_ereignis = [melde = std::move(melde)](const std::string& name, const nlohmann::json& d) {
      if (melde) melde(name, daten_aus(d));
    };
    a_ = std::make_unique<bild_aufnahme::BildAufnahme>(stueck, std::move(e));
  }
  void start() override { a_->start(); }
  void pause(std::optional<std::int64_t> jetzt) override { a_->pause(jetzt); }
  void weiter(std::optional<std::int64_t> jetzt, std::optional<std::int64_t> bildzeit) override {
    a_->weiter(jetzt, bildzeit);
  }
  ordered_json stop() override { return a_->stop(); }
  ordered_json zahlen() override { return a_->zahlen(); }
  const bild_aufnahme::BildAufnahme& aufnahme() const { return *a_; }

 private:
  std::unique_ptr<bild_aufnahme::BildAufnahme> a_;
};

// The same recording in a child process of its own.
class KindLauf final : public sitzung::BildAufnahmeLauf {
 public:
  explicit KindLauf(std::unique_ptr<bild_kind::BildKind> k) : k_(std::move(k)) {}
  void start() override {
    try {
      k_->start();
    } catch (const bild_kind::KindStartFehler& e) {
      // The session then records in its own process.
      throw sitzung::KindStartFehler(e.what());
    }
  }
  void pause(std::optional<std::int64_t> jetzt) override { k_->pause(jetzt); }
  void weiter(std::optional<std::int64_t> jetzt, std::optional<std::int64_t> bildzeit) override {
    k_->weiter(jetzt, bildzeit);
  }
  ordered_json stop() override { return geordnet(k_->stop()); }
  ordered_json zahlen() override { return geordnet(k_->zahlen()); }
  bool abbrechen() override {
    k_->abbrechen();
    return true;
  }

 private:
  std::unique_ptr<bild_kind::BildKind> k_;
};

}  // namespace

std::unique_ptr<sitzung::MischZiel> aac_ziel(const fs::path& pfad, int rate, int kanaele) {
  return std::make_unique<AacZiel>(pfad, rate, kanaele);
}

sitzung::Anschluesse anschluesse() {
  sitzung::Anschluesse a;
  a.aac = aac_ziel;
  a.vereine = [](const fs::path& bild, const fs::path& ton, const fs::path& ziel) {
    std::vector<bild_aufnahme_daza::Stueck> stuecke;
    for (const auto& s : bild_kind::segmente(bild)) stuecke.push_back({s.pfad, s.start});
    if (stuecke.empty()) throw std::runtime_error("kein Bild aufgenommen");
    bild_aufnahme_daza::vereine(stuecke, ton, ziel);
  };
  a.bild = [](const fs::path& stueck, const ordered_json& wahl, std::int64_t anfang,
              sitzung::Meldung melde) -> std::shared_ptr<sitzung::BildAufnahmeLauf> {
    return std::make_shared<Lauf>(stueck, wahl, anfang, std::move(melde));
  };
  a.isoliere = [](std::shared_ptr<sitzung::BildAufnahmeLauf> eigen) -> std::shared_ptr<sitzung::BildAufnahmeLauf> {
    const auto* lauf = dynamic_cast<const Lauf*>(eigen.get());
    if (!lauf) return eigen;
    try {
      return std::make_shared<KindLauf>(bild_kind::BildKind::von(lauf->aufnahme()));
    } catch (const std::invalid_argument&) {
      return eigen;  // a replica core runs in this process only
    }
  };
  return a;
}

void anschliessen() { sitzung::anschliessen(anschluesse()); }

}  // namespace quorvel::sitzung_bild
