#include "files/konverter/fortschritt.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace quorvel::konverter::ausfuehrung {
namespace {

// Values at virtual times, and what reaches the callback.
TEST(Melder, TheThrottleTable) {
  struct Schritt {
    double zeit;
    double wert;
  };
  struct Fall {
    const char* name;
    std::vector<Schritt> schritte;
    std::vector<double> ankommt;
  };
  const std::vector<Fall> faelle = {
      {"backwards", {{0, 0.2}, {1, 0.1}}, {0.2}},
      {"repeat", {{0, 0.5}, {1, 0.5}}, {0.5}},
      {"small step soon", {{0, 0.5}, {0.05, 0.503}}, {0.5}},
      {"small step later", {{0, 0.5}, {0.1, 0.503}}, {0.5, 0.503}},
      {"big enough step", {{0, 0.5}, {0.05, 0.506}}, {0.5, 0.506}},
      {"one always passes", {{0, 0.999}, {0, 1.0}, {0, 1.0}, {5, 0.7}}, {0.999, 1.0}},
      {"clamped", {{0, -0.3}, {1, 1.7}}, {0.0, 1.0}},
  };
  for (const auto& f : faelle) {
    double jetzt = 0;
    std::vector<double> ankommt;
    Melder m(Fortschritt{[&](double w) { ankommt.push_back(w); }, {}}, [&] { return jetzt; });
    for (const auto& s : f.schritte) {
      jetzt = s.zeit;
      m(s.wert);
    }
    EXPECT_EQ(ankommt, f.ankommt) << f.name;
  }
}

TEST(Melder, AFailingCallbackStillCountsAndPhasesPassOnlyWhenChanged) {
  int aufrufe = 0;
  Melder m(Fortschritt{[&](double) {
                         ++aufrufe;
                         throw std::runtime_error("ui");
                       },
                       {}},
           [] { return 0.0; });
  m(0.3);
  m(0.3);
  EXPECT_EQ(aufrufe, 1);
  std::vector<std::string> phasen;
  Melder p(Fortschritt{[](double) {}, [&](const texte::T& t) { phasen.push_back(t.text()); }});
  for (const char* t : {"A", "A", "B", "A"}) p.phase(texte::T(t));
  EXPECT_EQ(phasen, (std::vector<std::string>{"A", "B", "A"}));
  Melder ohne;
  ohne(0.5);
  ohne.phase(texte::T("x"));
  Melder ohne_phase(Fortschritt{[](double) {}, {}});
  ohne_phase.phase(texte::T("x"));
}

}  // namespace
}  // namespace quorvel::konverter::ausfuehrung
