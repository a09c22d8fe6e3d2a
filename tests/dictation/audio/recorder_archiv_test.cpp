#include <gtest/gtest.h>

#include <atomic>

#include "data_folders.h"
#include "dictation/audio/ton_archiv.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/resample.h"
#include "recorder_fixture.h"

namespace quorvel::audio {
namespace {

namespace fs = std::filesystem;

// Wraps the file store with a seam for faults and a count of what it did.
class PruefSpeicher : public TonSpeicher {
 public:
  struct Knoepfe {
    std::atomic<int> appends{0};
    std::atomic<int> closes{0};
    std::atomic<bool> sichern_wirft{false};
    Ereignis im_sichern;
    Ereignis sichern_frei;  // sichern waits for it
    Knoepfe() { sichern_frei.setzen(); }
  };
  PruefSpeicher(std::shared_ptr<TonSpeicher> innen, std::shared_ptr<Knoepfe> k)
      : innen_(std::move(innen)), k_(std::move(k)) {}
  bool writable() const override { return innen_->writable(); }
  std::int64_t size() const override { return innen_->size(); }
  std::int64_t append(std::span<const float> s, bool sync) override {
    ++k_->appends;
    return innen_->append(s, sync);
  }
  void sichern() override {
    k_->im_sichern.setzen();
    k_->sichern_frei.warten(std::nullopt);
    if (k_->sichern_wirft && innen_->writable()) throw SpeicherFehler("Datenträger weg");
    innen_->sichern();
  }
  void close() override {
    ++k_->closes;
    innen_->close();
  }
  std::vector<float> read(std::int64_t a, std::int64_t b) override { return innen_->read(a, b); }
  KlarKopie klar_abgeben() override { return innen_->klar_abgeben(); }
  void klar_uebernehmen(KlarKopie k) override { innen_->klar_uebernehmen(std::move(k)); }
  void klar_freigeben() override { innen_->klar_freigeben(); }

 private:
  std::shared_ptr<TonSpeicher> innen_;
  std::shared_ptr<Knoepfe> k_;
};

class RecorderArchivTest : public quorvel::testing::DataFolderTest,
                           public testing::RecorderWelt {
 protected:
  RecorderArchivTest() {
    umgebung.speicher = [this](const fs::path& ordner, const std::string& konto, int sr,
                               TonSpeicherArt art) -> std::shared_ptr<TonSpeicher> {
      if (art.writable && ordner.filename() == scheitert_bei) throw SpeicherFehler("kaputt");
      auto& k = ordner.filename() == "roh" ? roh_k : fertig_k;
      return std::make_shared<PruefSpeicher>(datei_ton_speicher(ordner, konto, sr, art), k);
    };
    geraet(mikro_wasapi).block_frames = 4800;
    geraet(mikro_wasapi).quelle.art = platform::audio::SimQuelle::Art::Rauschen;
  }
  fs::path take() const { return work() / "laufend" / "0123456789abcdef0123456789abcdef.qva"; }
  std::unique_ptr<AudioRecorder> aufnahme(int dev = -1) {
    auto r = std::make_unique<AudioRecorder>(dev < 0 ? mikro_wasapi : dev, std::nullopt, umgebung);
    r->start();
    return r;
  }

  std::string scheitert_bei;
  std::shared_ptr<PruefSpeicher::Knoepfe> roh_k = std::make_shared<PruefSpeicher::Knoepfe>();
  std::shared_ptr<PruefSpeicher::Knoepfe> fertig_k = std::make_shared<PruefSpeicher::Knoepfe>();
};

TEST_F(RecorderArchivTest, StartNeedsARunningTakeAndOnlyOnce) {
  AudioRecorder still(mikro_wasapi, std::nullopt, umgebung);
  EXPECT_THROW(
      {
        try {
          still.langaufnahme_sichern(take(), "local");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Aufnahmezustand für Sicherung ungültig");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_FALSE(fs::exists(take()));
  auto r = aufnahme();
  r->langaufnahme_sichern(take(), "local");
  EXPECT_THROW(r->langaufnahme_sichern(work() / "zweiter.qva", "local"), std::runtime_error);
  EXPECT_FALSE(fs::exists(work() / "zweiter.qva"));
  EXPECT_EQ(r->archiv_konto(), "local");
}

TEST_F(RecorderArchivTest, StartFailures) {
  fs::create_directories(take());
  auto a = aufnahme();
  EXPECT_THROW(a->langaufnahme_sichern(take(), "local"), fs::filesystem_error);
  EXPECT_FALSE(fs::exists(take() / "roh")) << "no store before the folder is fresh";

  scheitert_bei = "erkennung";
  auto b = aufnahme();
  EXPECT_THROW(b->langaufnahme_sichern(work() / "b.qva", "local"), SpeicherFehler);
  EXPECT_EQ(roh_k->closes, 1) << "the raw writer is closed";
  EXPECT_FALSE(RecorderTestzugang::hat_archiv_pfad(*b));
  EXPECT_EQ(b->archiv_prefix_freigeben(), std::nullopt);

  scheitert_bei.clear();
  auto c = aufnahme();
  EXPECT_THROW(c->langaufnahme_sichern(work() / "c.qva", ""), SpeicherFehler)
      << "the store refuses an empty owner";

  // No more than the reserve free (or no answer from the volume): the first
  // section would fail a moment after the start, so the archive, and with
  // it the take, does not start at all.
  for (const std::optional<std::uintmax_t> platz : {std::optional(aufnahme_speicher::MIN_FREE),
                                                    std::optional<std::uintmax_t>()}) {
    SCOPED_TRACE(platz ? std::to_string(*platz) : "none");
    aufnahme_speicher::ArchivNaht naht;
    naht.frei = [platz](const fs::path&) { return platz; };
    aufnahme_speicher::set_naht(naht);
    auto d = aufnahme();
    const fs::path ordner = work() / (platz ? "d.qva" : "e.qva");
    try {
      d->langaufnahme_sichern(ordner, "local");
      ADD_FAILURE() << "started on a full disk";
    } catch (const SpeicherFehler& e) {
      EXPECT_STREQ(e.what(), "Datenträger fast voll");
    }
    aufnahme_speicher::set_naht({});
    EXPECT_FALSE(d->hat_archiv());
    EXPECT_FALSE(fs::exists(ordner / "roh")) << "no store written";
  }
}

TEST_F(RecorderArchivTest, PassesMoveAudioOutOfMemoryWithoutGaps) {
  geraet(mikro_wasapi).liefer_kanaele = 2;
  auto r = aufnahme();
  sim.sys->liefern(3);  // before the archive: archived all the same
  r->langaufnahme_sichern(take(), "local");
  RecorderTestzugang::einmal(*r);
  EXPECT_EQ(roh_k->appends, 1);
  EXPECT_EQ(RecorderTestzugang::roh(*r)->size(), 3 * 4800)
      << "every raw frame, first channel only";
  RecorderTestzugang::einmal(*r);
  EXPECT_EQ(roh_k->appends, 1) << "nothing new, nothing appended";
  EXPECT_EQ(fertig_k->appends, 1);

  std::vector<float> vorher;
  for (int runde = 0; runde < 4; ++runde) {
    sim.sys->liefern(5);
    const auto gesamt = r->hole_alles(false).ton;  // memory and store together
    ASSERT_GE(gesamt.size(), vorher.size());
    EXPECT_TRUE(std::equal(vorher.begin(), vorher.end(), gesamt.begin())) << runde;
    vorher = gesamt;
    RecorderTestzugang::einmal(*r);
  }
  EXPECT_EQ(RecorderTestzugang::frames_im_speicher(*r), 0u);
  EXPECT_EQ(RecorderTestzugang::pending(*r), 0) << "blocks from before the start lower nothing";
  const auto roh = RecorderTestzugang::roh(*r)->read(0, 4800);
  EXPECT_EQ(roh[7], geraet(mikro_wasapi).quelle.probe(7, 0, 48000.0));
  sim.sys->liefern(40);
  EXPECT_EQ(r->_collect(std::nullopt).size(), 80000u) << "the newest five seconds";
}

TEST_F(RecorderArchivTest, ReleaseHandsTheTakeToAReaderAndReturnsAtOnce) {
  auto r = aufnahme();
  r->langaufnahme_sichern(take(), "local");
  sim.sys->liefern(50);
  RecorderTestzugang::einmal(*r);
  sim.sys->liefern(50);
  EXPECT_TRUE(r->archiv_nachlauf_abwarten(0.0)) << "never released";
  fertig_k->sichern_frei.loeschen();  // the after-run hangs on the disk
  const TakeTon ton = r->stop();
  ASSERT_NE(ton.archiv, nullptr);
  EXPECT_FALSE(ton.archiv->writable());
  EXPECT_EQ(ton.archiv->size(), 160000) << "ten seconds, readable at once";
  EXPECT_FALSE(r->archiv_nachlauf_abwarten(0.05));
  const int appends = fertig_k->appends;
  RecorderTestzugang::einmal(*r, true);
  EXPECT_EQ(fertig_k->appends, appends) << "a released take takes no pass";
  fertig_k->sichern_frei.setzen();
  EXPECT_TRUE(r->archiv_nachlauf_abwarten(5.0));
  EXPECT_EQ(roh_k->closes, 1);
  EXPECT_EQ(fertig_k->closes, 1);
  r->sicherung_abschliessen();
  EXPECT_EQ(ton.archiv->read(159990, 160000).size(), 10u) << "from disk once the copy is gone";
}

TEST_F(RecorderArchivTest, ForcingErrorInTheAfterRunIsLoggedAndTheWriterStillClosed) {
  auto log = testing::LogFang::an();
  auto r = aufnahme();
  r->langaufnahme_sichern(take(), "local");
  sim.sys->liefern(10);
  roh_k->sichern_wirft = true;
  r->stop();
  EXPECT_TRUE(r->archiv_nachlauf_abwarten(5.0));
  EXPECT_EQ(log->zaehle("Aufnahmespeicher: Nachlauf-Sicherung Datenträger weg"), 1);
  EXPECT_EQ(roh_k->closes, 1);
  log->ab();
}

TEST_F(RecorderArchivTest, BacklogFailsTheTakeOnce) {
  umgebung.puffer_s = 40.0;
  auto r = aufnahme();
  r->langaufnahme_sichern(take(), "local");
  sim.sys->liefern(300);  // exactly 30 s at 48 kHz pending
  EXPECT_EQ(r->archiv_fehler(), std::nullopt);
  sim.sys->liefern(1);
  const std::string text = "Aufnahmespeicher mehr als 30 Sekunden im Rückstand";
  EXPECT_EQ(r->archiv_fehler(), text);
  sim.sys->liefern(3);
  EXPECT_EQ(r->archiv_fehler(), text);
  r->schliessen();
  try {
    r->hole_alles(true);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), "Aufnahmespeicher: " + text);
  }
  EXPECT_EQ(r->archiv_prefix_freigeben(), take()) << "the beginning goes to the rescue store";
  EXPECT_EQ(roh_k->closes, 1);
}

TEST_F(RecorderArchivTest, BacklogCountsFromTheStartOfALateArchive) {
  umgebung.puffer_s = 45.0;
  auto r = aufnahme();
  sim.sys->liefern(100);  // ten seconds before the archive
  r->langaufnahme_sichern(take(), "local");
  RecorderTestzugang::einmal(*r);  // archives them too; then no pass comes
  sim.sys->liefern(300);
  EXPECT_EQ(r->archiv_fehler(), std::nullopt);
  sim.sys->liefern(1);
  EXPECT_EQ(r->archiv_fehler(), "Aufnahmespeicher mehr als 30 Sekunden im Rückstand");
}

TEST_F(RecorderArchivTest, FailedPassEndsTheArchiveThread) {
  umgebung.archiv_takt_s = 0.001;
  auto r = aufnahme();
  r->langaufnahme_sichern(take(), "local");
  fertig_k->sichern_wirft = true;
  sim.sys->liefern(5);
  for (auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !r->archiv_fehler() && std::chrono::steady_clock::now() < bis;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(r->archiv_fehler(), "Datenträger weg");
  sim.sys->liefern(5);
  EXPECT_GT(RecorderTestzugang::frames_im_speicher(*r), 0u) << "new audio stays in memory";
}

TEST_F(RecorderArchivTest, FullDiskFailsTheTakeVisiblyAndKeepsItsBeginning) {
  umgebung.archiv_takt_s = 0.001;
  auto r = aufnahme();
  r->langaufnahme_sichern(take(), "local");
  sim.sys->liefern(5);
  // Both tracks hold the beginning before the disk fills up: the recognition
  // track is written in the same passes, a little behind the raw one.
  for (auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       RecorderTestzugang::fertig(*r)->size() <= 4 * 1600 && std::chrono::steady_clock::now() < bis;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::vector<float> vorher = r->hole_alles(false).ton;
  aufnahme_speicher::ArchivNaht naht;
  naht.frei = [](const fs::path&) { return std::optional<std::uintmax_t>(1000); };
  aufnahme_speicher::set_naht(naht);
  sim.sys->liefern(5);
  for (auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !r->archiv_fehler() && std::chrono::steady_clock::now() < bis;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  aufnahme_speicher::set_naht({});
  EXPECT_EQ(r->archiv_fehler(), "Datenträger fast voll");
  try {
    r->stop();
    ADD_FAILURE() << "the take must not end as if it were stored";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Aufnahmespeicher: Datenträger fast voll");
  }
  aufnahme_speicher::TonArchiv leser(take() / "erkennung", "local", 16000, false);
  EXPECT_GT(leser.size(), 4 * 1600) << "the archived beginning stays readable for the rescue";

  // Nothing of the take is lost: the archived beginning read back, the rest
  // from memory, one second of audio without a gap.
  const auto ganz = r->ton_nach_archivfehler();
  ASSERT_TRUE(ganz);
  EXPECT_EQ(ganz->size(), 16000u);
  ASSERT_GE(ganz->size(), vorher.size());
  EXPECT_TRUE(std::equal(vorher.begin(), vorher.end(), ganz->begin())) << "the beginning as it was";
  const auto archiviert = leser.read(0, leser.size());
  EXPECT_TRUE(std::equal(archiviert.begin(), archiviert.end(), ganz->begin()));
  EXPECT_TRUE(std::any_of(ganz->begin() + static_cast<std::ptrdiff_t>(archiviert.size()), ganz->end(),
                          [](float x) { return x != 0.0f; }))
      << "the part only memory held";
  EXPECT_EQ(r->archiv_prefix_freigeben(), take()) << "the take folder can still be given up";
}

// A stalled archive (the backlog guard) keeps the take in memory: all of it
// comes back, and only once the archive failed and the stream is closed.
TEST_F(RecorderArchivTest, TheWholeTakeAfterAStalledArchive) {
  umgebung.puffer_s = 40.0;
  umgebung.archiv_takt_s = 3600.0;
  auto ohne = aufnahme();
  ohne->schliessen();
  EXPECT_EQ(ohne->ton_nach_archivfehler(), std::nullopt) << "no archive";
  auto r = aufnahme();
  r->langaufnahme_sichern(take(), "local");
  sim.sys->liefern(300);
  r->schliessen();
  EXPECT_EQ(r->ton_nach_archivfehler(), std::nullopt) << "an archive that works";
  auto s = aufnahme();
  s->langaufnahme_sichern(work() / "s.qva", "local");
  sim.sys->liefern(301);
  ASSERT_TRUE(s->archiv_fehler());
  EXPECT_EQ(s->ton_nach_archivfehler(), std::nullopt) << "the stream still records";
  s->schliessen();
  const auto ganz = s->ton_nach_archivfehler();
  ASSERT_TRUE(ganz);
  EXPECT_EQ(ganz->size(), 301u * 4800u / 3u) << "every block, at 16 kHz";
}

TEST_F(RecorderArchivTest, GivingUpWaitsForTheArchiveThreadOnlySoLong) {
  umgebung.archiv_takt_s = 0.001;
  umgebung.archiv_faden_frist_s = 0.05;
  auto r = aufnahme();
  r->langaufnahme_sichern(take(), "local");
  roh_k->sichern_frei.loeschen();  // the thread hangs in a forcing
  sim.sys->liefern(5);
  ASSERT_TRUE(roh_k->im_sichern.warten(5.0));
  EXPECT_EQ(r->archiv_prefix_freigeben(), std::nullopt);
  EXPECT_EQ(roh_k->closes, 0) << "nothing closed under a running thread";
  roh_k->sichern_frei.setzen();
  r->schliessen();
}

TEST_F(RecorderArchivTest, ShortTakeFromTheRawStore) {
  AudioRecorder ohne(headset, std::nullopt, umgebung);
  EXPECT_EQ(ohne.kurzaufnahme_original(), std::nullopt);
  geraet(headset).block_frames = 16000;
  geraet(headset).quelle.art = platform::audio::SimQuelle::Art::Rauschen;
  auto r = aufnahme(headset);
  r->langaufnahme_sichern(take(), "local");
  for (int i = 0; i < 3; ++i) {
    sim.sys->liefern(15);
    RecorderTestzugang::einmal(*r);
  }
  r->stop();
  const auto kurz = r->kurzaufnahme_original();
  ASSERT_TRUE(kurz);
  EXPECT_EQ(kurz->size(), 45u * 16000u);
  EXPECT_EQ((*kurz)[123], geraet(headset).quelle.probe(123, 0, 16000.0));

  auto lang = aufnahme(headset);
  lang->langaufnahme_sichern(work() / "lang.qva", "local");
  for (int i = 0; i < 3; ++i) {
    sim.sys->liefern(15);
    RecorderTestzugang::einmal(*lang);
  }
  geraet(headset).block_frames = 1;
  sim.sys->liefern(1);
  lang->stop();
  EXPECT_EQ(lang->kurzaufnahme_original(), std::nullopt);
}

}  // namespace
}  // namespace quorvel::audio
