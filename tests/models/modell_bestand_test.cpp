#include "models/modell_bestand.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "model_manager/modell_fixture.h"

namespace quorvel::modell_bestand {
namespace {

namespace fs = std::filesystem;
using model_manager::ModellTest;

class ModellBestandTest : public ModellTest {
 protected:
  void TearDown() override {
    platform::set_memory_table({});
    ModellTest::TearDown();
  }
  static void sparsam(const fs::path& pfad, std::int64_t groesse) {
    ablegen(pfad, "x");
    fs::resize_file(pfad, static_cast<std::uintmax_t>(groesse));
  }
  static const Modell& finde(const std::vector<Modell>& liste, std::string_view id) {
    for (const Modell& m : liste) {
      if (m.model_id == id) return m;
    }
    throw std::runtime_error("not listed");
  }
};

TEST_F(ModellBestandTest, EveryModelOnceInCatalogueOrderWithItsOwnNames) {
  katalog_aendern([](models_catalog::Katalog& k) {
    models_catalog::Eintrag ohne_groesse;
    ohne_groesse.model_id = "ohne-groesse";
    ohne_groesse.ggml_rel = "models/ohne.bin";
    ohne_groesse.license = "GPL";
    k.CATALOG.emplace_back("xa", ohne_groesse);
    models_catalog::Eintrag ohne_id = ohne_groesse;
    ohne_id.model_id = "";
    k.CATALOG.emplace_back("xb", ohne_id);
    models_catalog::Eintrag ohne_rel = ohne_groesse;
    ohne_rel.model_id = "ohne-rel";
    ohne_rel.ggml_rel = "";
    k.LEGACY_CATALOG.emplace_back("xc", ohne_rel);
  });
  std::vector<Modell> liste = modelle();
  std::vector<std::string> ids;
  for (const Modell& m : liste) ids.push_back(m.model_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"qwen3-asr-1.7b", "whisper-large-v3", "ohne-groesse",
                                           "whisper-large-v3-turbo-german", "whisper-large-v3-turbo"}));
  EXPECT_EQ(finde(liste, "whisper-large-v3").name, "Pelko (Whisper large-v3)");
  EXPECT_EQ(finde(liste, "whisper-large-v3").soll_bytes, ggml.size) << "the current catalogue's data";
  EXPECT_EQ(finde(liste, "whisper-large-v3").lizenz_url(), "https://www.apache.org/licenses/LICENSE-2.0");
  const Modell& ohne = finde(liste, "ohne-groesse");
  EXPECT_EQ(ohne.name, "ohne-groesse");
  EXPECT_EQ(ohne.soll_bytes, 0);
  EXPECT_EQ(ohne.ram_min_gb, 1.0);
  EXPECT_EQ(ohne.lizenz_url(), "");
  sparsam(eigen("models/ohne.bin"), 10);
  EXPECT_EQ(finde(modelle(), "ohne-groesse").status(), "unvollständig");
}

TEST_F(ModellBestandTest, StatusByTheExactSizeInEitherPlace) {
  struct Fall {
    std::optional<std::int64_t> eigen, gemeinsam;
    const char* status;
  };
  const Fall faelle[] = {
      {ggml.size, std::nullopt, "bereit"},
      {ggml.size - 1, std::nullopt, "unvollständig"},
      {ggml.size + 1, std::nullopt, "unvollständig"},
      {std::nullopt, std::nullopt, "fehlt"},
      {ggml.size - 1, ggml.size, "bereit"},
  };
  for (const Fall& f : faelle) {
    fs::remove_all(eigen().parent_path());
    fs::remove_all(gemeinsam().parent_path());
    if (f.eigen) sparsam(eigen(), *f.eigen);
    if (f.gemeinsam) sparsam(gemeinsam(), *f.gemeinsam);
    const Modell m = finde(modelle(), "whisper-large-v3");
    EXPECT_EQ(m.status(), f.status);
  }
  const Modell m = finde(modelle(), "whisper-large-v3");
  EXPECT_EQ(m.orte, (std::vector<Ort>{{"eigen", eigen().string(), ggml.size - 1, false},
                                      {"gemeinsam", gemeinsam().string(), ggml.size, true}}));
  // the Qwen model is never looked for in the shared folder
  sparsam(gemeinsam(std::string(models_catalog::QWEN_GGUF)), models_catalog::get("en").ggml_size);
  EXPECT_EQ(finde(modelle(), "qwen3-asr-1.7b").status(), "fehlt");
  EXPECT_FALSE(finde(modelle(), "qwen3-asr-1.7b").teilbar);

  auto zeilen = uebersicht();
  const auto& zeile = zeilen.at(1);
  std::vector<std::string> schluessel;
  for (const auto& [k, v] : zeile.items()) schluessel.push_back(k);
  EXPECT_EQ(schluessel, (std::vector<std::string>{"model_id", "name", "status", "soll_bytes", "lizenz", "lizenz_url",
                                                  "lizenz_geprueft", "ram_min_gb", "geschaetzt", "teilbar", "orte"}));
  EXPECT_EQ(zeile["orte"][1].dump(),
            R"({"wo":"gemeinsam","pfad":")" + gemeinsam().string() + R"(","bytes":5000,"bereit":true})");
}

TEST(RamBedarfTest, RoundedUpToHalfGigabytes) {
  const std::pair<std::int64_t, double> faelle[] = {{0, 1.0},         {-5, 1.0},         {1, 1.5},
                                                    {574041195, 2.0}, {1073741824, 2.5}, {1624555275, 3.0}};
  for (const auto& [bytes, gb] : faelle) EXPECT_EQ(ram_bedarf_gb(bytes), gb) << bytes;
}

TEST_F(ModellBestandTest, OnlyASureNoIsANo) {
  const std::string alt = "whisper-large-v3-turbo-german";  // 1624555275 bytes, 3 GB of memory
  struct Fall {
    const char* was;
    std::string id;
    Umgebung u;
    Urteil soll;
  };
  const Fall faelle[] = {
      {"unknown model", "gibt-es-nicht", {1.0, 1.0, 0.0}, {true, "", ""}},
      {"nothing measured", alt, {}, {true, "", ""}},
      {"exactly enough", alt, {3.0, 3.0, 1.8}, {true, "", ""}},
      {"too little memory in all",
       alt,
       {2.9, 0.5, 100.0},
       {false, "ram_gesamt",
        "Dieses Modell braucht etwa 3 GB Arbeitsspeicher, dein Rechner hat 2.9 GB. Ein kleineres Modell passt "
        "besser."}},
      {"too little free now",
       alt,
       {16.0, 2.84, 100.0},
       {false, "ram_frei",
        "Gerade sind nur 2.8 GB Arbeitsspeicher frei, das Modell braucht etwa 3 GB. Schließe andere Programme und "
        "versuche es noch einmal."}},
      {"too little disk",
       alt,
       {16.0, 8.0, 1.5},
       {false, "platte",
        "Für den Download fehlen Platz auf der Festplatte: nötig sind etwa 1.8 GB, frei sind 1.5 GB."}},
  };
  for (const Fall& f : faelle) EXPECT_EQ(speicher_urteil(f.id, f.u), f.soll) << f.was;
  sparsam(eigen("models/ggml-model.bin"), 1624555275);
  EXPECT_EQ(speicher_urteil(alt, Umgebung{16.0, 8.0, 0.0}), (Urteil{true, "", ""})) << "ready: no disk verdict";
}

TEST_F(ModellBestandTest, TheEnvironmentKeepsWhatCouldBeRead) {
  fs::path tafel = work() / "meminfo";
  ablegen(tafel, "MemTotal:       16777216 kB\nMemFree:  100 kB\nMemAvailable:    8388608 kB\n");
  platform::set_memory_table(tafel);
  platform::set_statvfs([](const char*, struct statvfs* out) {
    out->f_frsize = 1;
    out->f_bavail = 3221225472;
    return 0;
  });
  Umgebung u = umgebung_lesen();
  EXPECT_EQ(u.ram_gesamt_gb, 16.0);
  EXPECT_EQ(u.ram_frei_gb, 8.0);
  EXPECT_EQ(u.platte_frei_gb, 3.0);
  ablegen(tafel, "MemTotal:       16777216 kB\n");
  platform::set_statvfs([](const char*, struct statvfs*) {
    errno = EIO;
    return -1;
  });
  u = umgebung_lesen();
  EXPECT_EQ(u.ram_gesamt_gb, 16.0);
  EXPECT_FALSE(u.ram_frei_gb);
  EXPECT_FALSE(u.platte_frei_gb);
}

class VerwaisteResteTest : public ModellTest {
 protected:
  static constexpr double JETZT = 2'000'000'000.0;
  static constexpr double TAG = 86400;
  // A file whose modification time lies `alter` seconds before JETZT.
  fs::path rest(const fs::path& pfad, double alter) {
    ablegen(pfad, "x");
    zeit(pfad, alter);
    return pfad;
  }
  static void zeit(const fs::path& pfad, double alter) {
    struct timespec t[2];
    t[0].tv_sec = t[1].tv_sec = static_cast<time_t>(JETZT - alter);
    t[0].tv_nsec = t[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, pfad.c_str(), t, AT_SYMLINK_NOFOLLOW), 0);
  }
  std::vector<std::string> gefunden(bool trocken = true, double tage = REST_ALTER_TAGE) {
    std::vector<std::string> liste = verwaiste_reste(std::vector<std::string>{wurzel().string()}, tage, trocken, JETZT);
    std::sort(liste.begin(), liste.end());
    return liste;
  }
  fs::path wurzel() const { return work() / "wurzel"; }
};

TEST_F(VerwaisteResteTest, StaleHalfDownloadsByNameAndAge) {
  fs::path m = wurzel() / "models";
  std::vector<std::string> soll = {
      rest(m / "a" / "alt.part", 7 * TAG).string(),  // exactly at the limit
      rest(m / "MODEL.PART", 8 * TAG).string(),
      rest(m / "x.bin.12345678.neu", 30 * TAG).string(),
      rest(m / "b" / "c" / "d.partial", 9 * TAG).string(),
  };
  std::sort(soll.begin(), soll.end());
  rest(m / "jung.part", 7 * TAG - 1);
  rest(m / "model.part.bak", 30 * TAG);
  rest(m / "model.bin", 30 * TAG);
  rest(wurzel() / "draussen.part", 30 * TAG);
  fs::create_directories(m / "ordner.part");
  zeit(m / "ordner.part", 30 * TAG);
  fs::create_symlink(m / "model.bin", m / "link.part");
  zeit(m / "link.part", 30 * TAG);
  fs::create_directory_symlink(m / "b", m / "ordnerlink");

  EXPECT_EQ(gefunden(), soll);
  for (const std::string& pfad : soll) EXPECT_TRUE(fs::exists(pfad)) << "a dry run changes nothing";
  EXPECT_EQ(gefunden(false), soll);
  for (const std::string& pfad : soll) EXPECT_FALSE(fs::exists(pfad)) << pfad;
  for (const fs::path& bleibt : {m / "jung.part", m / "model.part.bak", m / "model.bin", wurzel() / "draussen.part",
                                 m / "ordner.part", m / "link.part"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(bleibt))) << bleibt;
  }
  EXPECT_EQ(gefunden(true, 0), (std::vector<std::string>{(m / "jung.part").string()}));
}

TEST_F(VerwaisteResteTest, WithoutRootsTheOwnAndTheSharedModelsFolder) {
  fs::path eigen_rest = rest(model_manager::_models_root() / "e.tmp", 30 * TAG);
  fs::path geteilt = rest(gemeinsam("models/g.dl"), 30 * TAG);
  std::vector<std::string> liste = verwaiste_reste(std::nullopt, REST_ALTER_TAGE, true, JETZT);
  EXPECT_EQ(liste, (std::vector<std::string>{eigen_rest.string(), geteilt.string()}));
  EXPECT_TRUE(verwaiste_reste(std::vector<std::string>{(work() / "leer").string()}).empty());
}

}  // namespace
}  // namespace quorvel::modell_bestand
