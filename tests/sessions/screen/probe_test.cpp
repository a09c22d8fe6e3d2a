#include "sessions/screen/bild_aufnahme/probe.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "platform/media/media.h"
#include "sessions/screen/bild_aufnahme_daza/faden.h"

namespace quorvel::bild_aufnahme {
namespace {

TEST(ZielGroesse, EvenAndWithinTheHeightLimit) {
  struct Fall {
    int b, h, limit, eb, eh;
  };
  const Fall faelle[] = {{1920, 1080, 0, 1920, 1080}, {1921, 1081, 0, 1920, 1080}, {1920, 1080, 1080, 1920, 1080},
                         {1280, 720, 721, 1280, 720}, {2560, 1440, 1080, 1920, 1080}, {3840, 2160, 720, 1280, 720},
                         {1366, 768, 720, 1280, 720}, {2560, 1080, 720, 1706, 720}, {2560, 1600, 1081, 1728, 1080},
                         {1000, 4000, 1, 2, 2},       {1921, 1081, -5, 1920, 1080}};
  for (const auto& f : faelle) {
    EXPECT_EQ(ziel_groesse(f.b, f.h, f.limit), std::make_pair(f.eb, f.eh)) << f.b << "x" << f.h << " <= " << f.limit;
  }
}

// The probe's temporary folder goes to a folder of the test's own.
struct EigenesTmp {
  EigenesTmp() {
    std::string muster = (std::filesystem::temp_directory_path() / "quorvel-probetest-XXXXXX").string();
    ordner = mkdtemp(muster.data());
    alt = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", ordner.c_str(), 1);
  }
  ~EigenesTmp() {
    if (alt.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", alt.c_str(), 1);
    std::filesystem::remove_all(ordner);
  }
  bool leer() const { return std::filesystem::is_empty(ordner); }
  std::filesystem::path ordner;
  std::string alt;
};

TEST(Probe, TheMediaLibrariesAreThereAndAnEncoderOpens) {
  EigenesTmp tmp;
  EXPECT_EQ(kann_filmen(), "");
  EXPECT_EQ(pruefe_kodierer(), "");
  EXPECT_TRUE(tmp.leer());
}

TEST(Probe, AWriterThatDoesNotOpenIsTheReasonAndNoFolderStays) {
  auto sim = std::make_shared<platform::media::Simulation>();
  sim->fail_step["BeginWriting"] = 0;
  platform::media::set_simulation(sim);
  EigenesTmp tmp;
  const std::string grund = pruefe_kodierer();
  EXPECT_TRUE(tmp.leer());
  platform::media::set_simulation(nullptr);
  EXPECT_EQ(grund.rfind("BildFehler: BeginWriting", 0), 0u) << grund;
  EXPECT_EQ(std::count(sim->trace->begin(), sim->trace->end(), "MFShutdown"), 1);
}

// A system that lacks one of the media libraries.
class OhneBibliothek final : public bild_aufnahme_daza::Systemdienste {
 public:
  explicit OhneBibliothek(std::string name) : fehlt(std::move(name)) {}
  void* lade(const std::string& name, std::string& fehler) override {
    if (name == fehlt) {
      fehler = "nicht gefunden";
      return nullptr;
    }
    return Systemdienste::lade(name, fehler);
  }
  std::string fehlt;
};

TEST(Probe, AMissingMediaLibraryIsNamedInTheReason) {
  for (const std::string name : {"mfplat", "mfreadwrite"}) {
    bild_aufnahme_daza::setze_systemdienste(std::make_shared<OhneBibliothek>(name));
    const std::string grund = kann_filmen();
    bild_aufnahme_daza::setze_systemdienste(nullptr);
    EXPECT_EQ(grund.rfind("BildFehler: " + name, 0), 0u) << grund;
    EXPECT_NE(grund.find("0x8007007E"), std::string::npos) << grund;
  }
}

}  // namespace
}  // namespace quorvel::bild_aufnahme
