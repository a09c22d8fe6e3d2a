#include "files/tonwerk/aufraeumen_lauf.h"

#include "files/konverter/erkennung.h"
#include "files/konverter/fehler.h"
#include "files/konverter/ziele_tonwerk/ziele_tonwerk.h"
#include "files/tonwerk/audio.h"
#include "files/tonwerk/aufraeumen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "../medien/proben.h"
#include "data_folders.h"

namespace quorvel::tonwerk::aufraeumen_lauf {
namespace {

namespace fs = std::filesystem;
using konverter::erkennung::Erkannt;
using konverter::erkennung::Typ;

std::vector<float> sinus(std::size_t n, double amp) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(amp * std::sin(2 * std::numbers::pi * 997.0 * static_cast<double>(i) / 48000.0));
  return x;
}

// A sine of 5 s at 48 kHz that reads `lufs`, with one full-scale sample.
std::vector<float> bei(double lufs, bool spitze = true) {
  auto x = sinus(48000 * 5, 0.1);
  const double l = *aufraeumen::lautheit(Proben::mono(x), 48000);
  const auto f = static_cast<float>(std::pow(10.0, (lufs - l) / 20.0));
  for (float& v : x) v *= f;
  if (spitze) x[100000] = 1.0F;
  return x;
}

// Runs with a decoder over `quelle` in 1 s chunks and a re-encoder that feeds
// the source through the sound path in 1000-sample chunks.
struct Probelauf {
  std::vector<float> quelle;
  std::vector<double> fortschritt;
  std::vector<double> pass_starts;  // the first progress of each decoding pass
  std::vector<float> ausgabe;
  bool kodiert = false;
  std::vector<konverter::texte::T> notizen;
  Erkannt e{"/x/a.wav", Typ::AUDIO, "wav", "a"};

  void laufen(double rauschen, std::optional<double> ziel, std::optional<double> spitzen) {
    e.dauer = static_cast<double>(quelle.size()) / 48000.0;
    Auftrag a;
    a.e = &e;
    a.container = "wav";
    a.ton = pipeline::TonZiel{"pcm_s16le", 48000, 1, std::nullopt};
    a.rauschen = rauschen;
    a.ziel_lufs = ziel;
    a.spitzen_dbtp = spitzen;
    a.fortschritt = [this](double v) { fortschritt.push_back(v); };
    a.t = [](const std::string& k, konverter::texte::Werte w) { return konverter::ziele_tonwerk::t(k, std::move(w)); };
    a.dekoder = [this](const std::function<void(double)>& teil) -> Quelle {
      auto pos = std::make_shared<std::size_t>(0);
      pass_starts.push_back(-1);
      return [this, pos, teil]() -> std::optional<Proben> {
        if (*pos >= quelle.size()) return std::nullopt;
        const std::size_t n = std::min<std::size_t>(48000, quelle.size() - *pos);
        Proben p = Proben::mono(std::span<const float>(quelle.data() + *pos, n));
        *pos += n;
        teil(static_cast<double>(*pos) / static_cast<double>(quelle.size()));
        if (pass_starts.back() < 0) pass_starts.back() = fortschritt.back();
        return p;
      };
    };
    a.transkodiere = [this](const pipeline::Auftrag& p) {
      kodiert = true;
      EXPECT_DOUBLE_EQ(p.von, 0.4);
      EXPECT_TRUE(p.entfernen.empty());
      for (std::size_t pos = 0; pos < quelle.size(); pos += 1000) {
        const std::size_t n = std::min<std::size_t>(1000, quelle.size() - pos);
        const auto y = p.ton_hook(Proben::mono(std::span<const float>(quelle.data() + pos, n)),
                                  static_cast<std::int64_t>(pos));
        ausgabe.insert(ausgabe.end(), y.zeile(0).begin(), y.zeile(0).end());
      }
      const auto rest = p.ton_ende();
      if (rest) ausgabe.insert(ausgabe.end(), rest->zeile(0).begin(), rest->zeile(0).end());
    };
    notizen = rechnen(a);
  }
  std::vector<std::string> schluessel() const {
    std::vector<std::string> k;
    for (const auto& n : notizen) k.push_back(n.k());
    return k;
  }
};

TEST(AufraeumenLauf, TurnedDownWithoutLimiterAndTheLoudnessNote) {
  Probelauf l;
  l.quelle = bei(-20.0);
  l.laufen(0.0, -16.0, std::nullopt);
  ASSERT_EQ(l.schluessel(), std::vector<std::string>{"tonwerk.h.lautheit"});
  EXPECT_EQ(l.notizen[0].text(), "Lautheit von -20,0 LUFS auf -20,1 LUFS angeglichen.");
  EXPECT_EQ(l.pass_starts.size(), 1u);  // pass B only
  EXPECT_GE(l.fortschritt.front(), 0.2);
  ASSERT_EQ(l.ausgabe.size(), l.quelle.size());
  EXPECT_NEAR(l.ausgabe[100000], std::pow(10.0, -0.1 / 20), 1e-6);
}

TEST(AufraeumenLauf, QuietSourceIsCappedAndNotesComeInOrder) {
  Probelauf l;
  l.quelle = bei(-50.0, false);
  l.laufen(0.6, -16.0, -1.5);
  EXPECT_EQ(l.schluessel(),
            (std::vector<std::string>{"tonwerk.h.stilleKaum", "tonwerk.h.zuLeise", "tonwerk.h.lautheit"}));
  EXPECT_EQ(l.notizen[1].text(), "Die Aufnahme war sehr leise. Mehr als 24 dB Anhebung macht auch das Rauschen laut.");
  // A and B; the peak stays under the ceiling after 24 dB, so no correction.
  ASSERT_EQ(l.pass_starts.size(), 2u);
  EXPECT_LE(l.pass_starts[0], 0.2);
  EXPECT_GT(l.pass_starts[1], 0.2);
  EXPECT_LE(l.pass_starts[1], 0.3);
  ASSERT_EQ(l.ausgabe.size(), l.quelle.size());
  double ein = 0, aus = 0;
  for (std::size_t i = 48000; i < 4 * 48000; ++i) ein += std::fabs(l.quelle[i]), aus += std::fabs(l.ausgabe[i]);
  // The steady sine is its own noise profile: the reducer takes it to its
  // floor at 0.6 (-10.8 dB), then the capped 24 dB apply.
  EXPECT_NEAR(20 * std::log10(aus / ein), 24.0 + aufraeumen::BODEN_DB * 0.6, 1.0);
}

TEST(AufraeumenLauf, LimiterCorrectionsAreAtMostTwoPasses) {
  Probelauf l;
  l.quelle = bei(-20.0);
  l.laufen(0.0, -10.0, -1.5);
  ASSERT_GE(l.pass_starts.size(), 2u);
  ASSERT_LE(l.pass_starts.size(), 3u);
  EXPECT_GT(l.pass_starts[1], 0.3);
  EXPECT_LE(l.pass_starts[1], 0.35);
  ASSERT_EQ(l.ausgabe.size(), l.quelle.size());
  for (const float v : l.ausgabe) ASSERT_LE(std::fabs(v), std::pow(10.0F, -2.1F / 20) / 0.999999F + 1e-6F);
  EXPECT_EQ(l.schluessel().back(), "tonwerk.h.lautheit");
}

TEST(AufraeumenLauf, NoiseOnlyKeepsTheLengthAndLoudnessOffSkipsPassB) {
  Probelauf l;
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> r(-0.05F, 0.05F);
  l.quelle = sinus(48000 * 3 + 123, 0.3);
  for (float& v : l.quelle) v += r(gen);
  l.laufen(0.6, std::nullopt, std::nullopt);
  EXPECT_EQ(l.pass_starts.size(), 1u);
  EXPECT_TRUE(l.kodiert);
  EXPECT_EQ(l.ausgabe.size(), l.quelle.size());
}

TEST(AufraeumenLauf, SilenceWithLoudnessFailsAfterPassB) {
  Probelauf l;
  l.quelle.assign(48000 * 2, 0.0F);
  try {
    l.laufen(0.6, -16.0, -1.5);
    FAIL();
  } catch (const konverter::fehler::KonverterFehler& k) {
    EXPECT_EQ(k.code, "K-KEIN-TON");
  }
  EXPECT_EQ(l.pass_starts.size(), 2u);
  EXPECT_FALSE(l.kodiert);
  // Without loudness matching silence is written.
  Probelauf ohne;
  ohne.quelle.assign(48000, 0.0F);
  ohne.laufen(0.6, std::nullopt, -1.5);
  EXPECT_TRUE(ohne.kodiert);
  EXPECT_EQ(ohne.ausgabe.size(), 48000u);
}

TEST(AufraeumenLauf, LufsText) {
  EXPECT_EQ(lufs_text(-23.44), "-23,4 LUFS");
  EXPECT_EQ(lufs_text(-20.0), "-20,0 LUFS");
  EXPECT_EQ(lufs_text(-8.05), "-8,1 LUFS");
}

TEST(AufraeumenLauf, RealRunOnNoisySpeech) {
  const fs::path d = testing::fresh_directory("tonwerk_aufraeumen");
  const fs::path sprache = d / "sprache.wav";
  {
    platform::ProcessRequest r;
    r.program = "espeak-ng";
    r.arguments = {"-v", "de", "-w", sprache.string(), "Guten Tag, dies ist ein kurzer Satz zum Aufräumen."};
    r.timeout = std::chrono::minutes(2);
    const auto aus = platform::run_process(r);
    ASSERT_TRUE(aus.ok() && aus.value.exit_code == 0) << aus.value.err;
  }
  const auto quelle = testing::medien_proben::machen(
      d, "laut.wav",
      {"-i", sprache.string(), "-f", "lavfi", "-i", "anoisesrc=a=0.02:r=22050:d=10", "-filter_complex",
       "[0:a]apad=pad_dur=1,adelay=1000[s];[s][1:a]amix=inputs=2:duration=first:normalize=0", "-ar", "22050", "-ac",
       "1", "-c:a", "pcm_s16le"});
  const auto e = konverter::erkennung::erkenne(quelle);
  konverter::fehler::Abbruch abbruch;
  Auftrag a;
  a.e = &e;
  a.tmp = d / "sauber.wav";
  a.container = "wav";
  a.ton = pipeline::TonZiel{"pcm_s16le", 22050, 1, std::nullopt};
  a.rauschen = 0.6;
  a.ziel_lufs = -16.0;
  a.spitzen_dbtp = -1.5;
  a.abbruch = &abbruch;
  std::vector<double> werte;
  a.fortschritt = [&](double v) { werte.push_back(v); };
  a.t = [](const std::string& k, konverter::texte::Werte w) { return konverter::ziele_tonwerk::t(k, std::move(w)); };
  const auto notizen = rechnen(a);
  ASSERT_FALSE(notizen.empty());
  EXPECT_EQ(notizen.back().k(), "tonwerk.h.lautheit");
  // Same length as the source, louder speech, quieter noise-only lead.
  auto lesen = [](const fs::path& p) {
    audio::StromLeser l(p, 22050, 1);
    std::vector<float> x;
    while (auto s = l.naechstes()) x.insert(x.end(), s->zeile(0).begin(), s->zeile(0).end());
    return x;
  };
  const auto vorher = lesen(quelle), nachher = lesen(a.tmp);
  EXPECT_EQ(nachher.size(), vorher.size());
  const auto l = aufraeumen::lautheit(Proben::mono(nachher), 22050);
  ASSERT_TRUE(l);
  EXPECT_NEAR(*l, -16.0, 1.5);
  double rausch_vor = 0, rausch_nach = 0;
  for (std::size_t i = 2000; i < 20000; ++i)
    rausch_vor += std::fabs(vorher[i]), rausch_nach += std::fabs(nachher[i]);
  EXPECT_LT(rausch_nach / rausch_vor, 1.5);  // the lead's noise does not rise with the gain
  ASSERT_FALSE(werte.empty());
  EXPECT_TRUE(std::is_sorted(werte.begin(), werte.end()));
  EXPECT_LT(werte.back(), 1.0);
}

}  // namespace
}  // namespace quorvel::tonwerk::aufraeumen_lauf
