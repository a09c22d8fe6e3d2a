#include <gtest/gtest.h>

#include <deque>

#include "../../injection/injector/ablage_szene.h"
#include "dictation/triggers/zuhoeren/anschluss/anschluss.h"
#include "gastgeber_fixture.h"

namespace quorvel::zuhoeren::testing {
namespace {

using platform::sim::ClipItem;

// How one delivery ends: in full, short of characters, or blocked before
// any character was demanded (the balance then misses nothing).
enum class Ende { voll, fehlend, blockiert };

// The injector's delivery as the listening insertion sees it: each call
// ends as scripted and leaves its outcome behind.
struct FakeInjektor {
  std::shared_ptr<injector::Zustellausgang> ausgang = std::make_shared<injector::Zustellausgang>();
  std::vector<std::string> texte;
  std::vector<double> zeiten;
  std::deque<Ende> enden;
  std::function<double()> uhr = [] { return 0.0; };

  Injektor bauen() {
    return {[this](std::string_view text, std::optional<platform::Hwnd> ziel, bool, std::function<bool()>) {
              EXPECT_EQ(ziel, std::nullopt);
              texte.emplace_back(text);
              zeiten.push_back(uhr());
              const Ende ende = enden.empty() ? Ende::voll : enden.front();
              if (!enden.empty()) enden.pop_front();
              auto bilanz = std::make_shared<injector::Zustellbilanz>();
              const auto n = static_cast<std::int64_t>(text.size());
              bilanz->gefordert(ende == Ende::blockiert ? 0 : n);
              bilanz->zugestellt(ende == Ende::voll ? n : 0);
              ausgang->bilanz = bilanz;
              ausgang->blocked = ende == Ende::blockiert;
            },
            ausgang};
  }
};

class ZuhoerenEinfuegenTest : public injector::testing::AblageSzene {
 protected:
  ZuhoerenEinfuegenTest() {
    host.injektor = injektor.bauen();
    kern = stiller_kern(host);
    host._zuhoeren_empfang = _empfaenger(host, *kern);
  }

  Saetze saetze;
  FakeHost host;
  FakeInjektor injektor;
  std::shared_ptr<Zuhoeren> kern;
};

TEST_F(ZuhoerenEinfuegenTest, ASentenceWaitsAtMostThirtySecondsForADictationBeingDelivered) {
  struct Fall {
    bool diktat;
    double eingefuegt_um;
  };
  for (auto [diktat, um] : {Fall{true, 35.0}, Fall{false, 5.0}}) {
    double t = 5.0;  // ready 5 s after a 50 s delivery began
    host.beschaeftigt = diktat;
    injektor.uhr = [&t] { return t; };
    auto einfuegen = _einfuegen_fuer(
        host,
        [&](double s) {
          t += s;
          if (t >= 50.0) host.beschaeftigt = false;
        },
        [&t] { return t; });
    einfuegen(" satz");
    EXPECT_NEAR(injektor.zeiten.back(), um, 0.11) << diktat;
    EXPECT_EQ(injektor.texte.back(), " satz");  // the joining blank goes along
  }
}

TEST_F(ZuhoerenEinfuegenTest, SentencesThatDidNotArriveGatherInTheClipboardUntilOneArrives) {
  injektor.enden = {Ende::fehlend, Ende::blockiert, Ende::voll};
  auto einfuegen = _einfuegen_fuer(host);
  einfuegen("erster Satz");
  EXPECT_EQ(desk.clipboard_text(), "erster Satz");
  einfuegen(" zweiter Satz ");
  EXPECT_EQ(desk.clipboard_text(), "erster Satz zweiter Satz");
  einfuegen(" dritter");
  EXPECT_EQ(desk.clipboard_text(), "erster Satz zweiter Satz");
  EXPECT_EQ(host.hinweise, (std::vector<std::string>{"In der Zwischenablage", "In der Zwischenablage"}));

  // After a complete sentence the gathering starts anew.
  injektor.enden = {Ende::fehlend};
  einfuegen(" vierter");
  EXPECT_EQ(desk.clipboard_text(), "vierter");
}

TEST_F(ZuhoerenEinfuegenTest, TheUsersOwnCopyIsNeverOverwrittenAndTheInsertionFailsInstead) {
  kopiert({ClipItem::text("Nutzertext")});
  injektor.enden = {Ende::fehlend};
  auto einfuegen = _einfuegen_fuer(host);
  EXPECT_THROW(einfuegen("Satz"), std::runtime_error);
  EXPECT_EQ(desk.clipboard_text(), "Nutzertext");
  EXPECT_TRUE(host.hinweise.empty());

  host.injektor = {};  // no injector at all
  EXPECT_THROW(einfuegen("Satz"), std::runtime_error);
  host.injektor.insert = [](std::string_view, std::optional<platform::Hwnd>, bool, std::function<bool()>) {
    throw std::logic_error("injector");
  };
  EXPECT_THROW(einfuegen("Satz"), std::logic_error);
}

}  // namespace
}  // namespace quorvel::zuhoeren::testing
