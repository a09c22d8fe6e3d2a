#include "notes/sprachnotizen/dienst/weg.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::sprachnotizen::dienst {
namespace {

using erkennung::Erkennung;
using erkennung::ErkennungFehler;

// A recogniser answering with its own name, or failing as told.
class Stimme final : public Erkenner {
 public:
  enum class Art { OK, FEHLER, ANDERS };
  Stimme(std::string name, Art art, bool laeuft = true) : name_(std::move(name)), art_(art), laeuft_(laeuft) {}
  Erkennung transkribieren(std::span<const float>, const std::string&) override {
    ++aufrufe;
    if (art_ == Art::FEHLER) throw ErkennungFehler(name_ + " kaputt");
    if (art_ == Art::ANDERS) throw std::logic_error("anders");
    return {name_, 0.9};
  }
  bool laeuft() const override {
    if (!laeuft_) throw std::runtime_error("weiss nicht");
    return true;
  }
  int aufrufe = 0;

 private:
  std::string name_;
  Art art_;
  bool laeuft_;
};

struct Fall {
  const char* wie;
  std::shared_ptr<Stimme> groq, haupt, weck;
  std::string text;         // the result, or the failure's message
  bool fehler;
  std::optional<std::string> letzte;
};

Weg weg_aus(const Fall& f) {
  return Weg(Weg::Quellen{[g = f.groq]() -> std::shared_ptr<erkennung::Transkribierer> { return g; },
                          [h = f.haupt]() -> std::shared_ptr<Erkenner> { return h; },
                          [w = f.weck]() -> std::shared_ptr<Erkenner> { return w; }});
}

TEST(DienstWeg, FallsBackInOrderOnRecognitionFailuresOnly) {
  using A = Stimme::Art;
  const auto s = [](const char* n, A a, bool l = true) { return std::make_shared<Stimme>(n, a, l); };
  const Fall faelle[] = {
      {"main fails, wake runs", nullptr, s("haupt", A::FEHLER), s("klein", A::OK), "klein", false, "klein"},
      {"main fails, no wake", nullptr, s("haupt", A::FEHLER), nullptr, "haupt: haupt kaputt", true, std::nullopt},
      {"nothing at all", nullptr, nullptr, nullptr, "Die Erkennung startet noch", true, std::nullopt},
      {"cloud fails, main answers", s("groq", A::FEHLER), s("haupt", A::OK), nullptr, "haupt", false, "haupt"},
      {"all fail", s("groq", A::FEHLER), s("haupt", A::FEHLER), s("klein", A::FEHLER),
       "groq: groq kaputt; haupt: haupt kaputt; klein: klein kaputt", true, std::nullopt},
      {"wake that cannot tell is not running", nullptr, nullptr, s("klein", A::OK, false),
       "Die Erkennung startet noch", true, std::nullopt},
  };
  for (const auto& f : faelle) {
    auto w = weg_aus(f);
    try {
      const auto e = w.transkribieren({}, "de");
      EXPECT_FALSE(f.fehler) << f.wie;
      EXPECT_EQ(e.text, f.text) << f.wie;
    } catch (const ErkennungFehler& e) {
      EXPECT_TRUE(f.fehler) << f.wie;
      EXPECT_EQ(std::string(e.what()), f.text) << f.wie;
    }
    EXPECT_EQ(w.letzte(), f.letzte) << f.wie;
  }
}

TEST(DienstWeg, AnyOtherFailureLeavesAtOnceAndKeepsTheLastKind) {
  auto haupt = std::make_shared<Stimme>("haupt", Stimme::Art::OK);
  auto klein = std::make_shared<Stimme>("klein", Stimme::Art::OK);
  std::shared_ptr<Stimme> groq = std::make_shared<Stimme>("groq", Stimme::Art::OK);
  Weg w(Weg::Quellen{[&]() -> std::shared_ptr<erkennung::Transkribierer> { return groq; },
                     [&]() -> std::shared_ptr<Erkenner> { return haupt; },
                     [&]() -> std::shared_ptr<Erkenner> { return klein; }});
  EXPECT_EQ(w.transkribieren({}, "").text, "groq");
  groq = std::make_shared<Stimme>("groq", Stimme::Art::ANDERS);
  EXPECT_THROW(w.transkribieren({}, ""), std::logic_error);
  EXPECT_EQ(haupt->aufrufe + klein->aufrufe, 0);
  EXPECT_EQ(w.letzte(), "groq");
}

TEST(DienstWeg, PossibleWhenAnyKindIsThere) {
  Fall nichts{"", nullptr, nullptr, nullptr, "", false, std::nullopt};
  EXPECT_FALSE(weg_aus(nichts).moeglich());
  Fall stehend{"", nullptr, nullptr, std::make_shared<Stimme>("klein", Stimme::Art::OK, false), "", false, {}};
  EXPECT_FALSE(weg_aus(stehend).moeglich());
  Fall klein{"", nullptr, nullptr, std::make_shared<Stimme>("klein", Stimme::Art::OK), "", false, {}};
  EXPECT_TRUE(weg_aus(klein).moeglich());
}

}  // namespace
}  // namespace quorvel::sprachnotizen::dienst
