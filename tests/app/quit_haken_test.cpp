#include <gtest/gtest.h>

#include "prozesszustand.h"
#include "beenden_fixture.h"
#include "log_fang.h"
#include "phone/handy/anbindung.h"

namespace quorvel::start {
namespace {

// A phone-notes service that notes its stop and may fail it.
class SpurDienst final : public handy::anbindung::Dienst {
 public:
  explicit SpurDienst(std::function<void()> beim_stop) : beim_stop_(std::move(beim_stop)) {}
  void oberflaeche_verbinden(QObject&) override {}
  void stoppen() override { beim_stop_(); }
  std::shared_ptr<handy::bruecke::Dienst> dienst_holen(bool) override { return nullptr; }

 private:
  std::function<void()> beim_stop_;
};

class QuitHaken : public testing_beenden::BeendenFixture {
 protected:
  static void verlassen() {
    ASSERT_TRUE(::quorvel::testing::programmende_melden());
  }
  std::size_t zeilen(const std::string& stueck) const { return ::quorvel::testing::vorkommen(log(), stueck); }
  std::vector<std::string> schritte;
};

// The hooks run in their order (the Discord key is still held at the run
// marker's end and let go before the phone notes stop), and a failing hook
// does not keep the later ones from running.
TEST_F(QuitHaken, TheThreeHooksRunInOrderAndAFailingOneStopsNoOther) {
  auto handy_log = std::make_shared<::quorvel::testing::LogFang>();
  logging::get("quorvel.handy").add_handler(handy_log);
  for (const std::string scheitert : {"", "laufmarke", "discord", "handy"}) {
    SCOPED_TRACE(scheitert);
    schritte.clear();
    auto schutz = std::make_shared<testing_beenden::TasteSchutz>();
    b.absturz.lauf_beenden = [&, schutz, scheitert](const std::filesystem::path&) {
      schritte.push_back(schutz->held() ? "laufmarke" : "laufmarke nach discord");
      if (scheitert == "laufmarke") throw std::runtime_error("Platte weg");
    };
    discord_scharf(schutz);
    // Phone notes are off here: the start built no service.
    ASSERT_NE(c->handy(), nullptr);
    EXPECT_EQ(c->handy()->dienst_holen(false), nullptr);
    c->set_handy(std::make_shared<SpurDienst>([&, schutz, scheitert] {
      schritte.push_back(schutz->held() && scheitert != "discord" ? "handy vor discord" : "handy");
      if (scheitert == "handy") throw std::runtime_error("Bluetooth weg");
    }));
    schutz->freigabe_scheitert = scheitert == "discord";
    const auto discord_vorher = zeilen("discord_schutz_ende: ");
    const auto handy_vorher = handy_log->zeilen().size();
    verlassen();
    EXPECT_EQ(schritte, (std::vector<std::string>{"laufmarke", "handy"}));
    EXPECT_EQ(c->recorder(), nullptr);
    EXPECT_EQ(schutz->held(), scheitert == "discord");
    EXPECT_EQ(zeilen("discord_schutz_ende: ") - discord_vorher, scheitert == "discord" ? 1u : 0u) << log();
    const auto handy_zeilen = handy_log->zeilen();
    EXPECT_EQ(handy_zeilen.size() - handy_vorher, scheitert == "handy" ? 1u : 0u);
    if (scheitert == "handy") {
      EXPECT_EQ(handy_zeilen.back(), "[handy] Handy-Notizen: Stopp fehlgeschlagen");
    }
    c.reset();
  }
  logging::get("quorvel.handy").remove_handler(handy_log);
}

// After the quit sequence the marker is its business: a Discord key it
// could not let go of keeps the marker also through the hooks.
TEST_F(QuitHaken, AMarkerTheQuitKeptForDiscordStaysThroughTheHooks) {
  auto schutz = std::make_shared<testing_beenden::TasteSchutz>();
  b.absturz.lauf_beenden = [this](const std::filesystem::path&) { schritte.push_back("laufmarke"); };
  discord_scharf(schutz);
  schutz->freigabe_scheitert = true;
  c->_quit();
  verlassen();
  EXPECT_TRUE(schritte.empty());
}

}  // namespace
}  // namespace quorvel::start
