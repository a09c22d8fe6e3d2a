#include "core/nutzersatz.h"

#include <gtest/gtest.h>

namespace quorvel::nutzersatz {
namespace {

TEST(Nutzersatz, FillsNamedValuesAndKeepsKeyAndValues) {
  const T s("konv.m.fehltCodec", "{name} ist in dieser Fassung noch nicht eingebaut.", {{"name", std::string("AV1")}});
  EXPECT_EQ(s.text(), "AV1 ist in dieser Fassung noch nicht eingebaut.");
  EXPECT_EQ(als_dict(s).dump(), R"({"k":"konv.m.fehltCodec","p":{"name":"AV1"}})");
  const T leer("konv.m.leer", "Die Datei ist leer.");
  EXPECT_EQ(leer.text(), "Die Datei ist leer.");
  EXPECT_EQ(als_dict(leer).dump(), R"({"k":"konv.m.leer","p":{}})");
}

TEST(Nutzersatz, NestedSentenceGoesAsItsKeyInTheOrderGiven) {
  const T s("konv.m.passtNichtZu", "{ziel} passt nicht zu dieser Datei ({name}). Das geht stattdessen:",
            {{"ziel", satz(T("konv.ziel.klein", "Kleiner machen"))}, {"name", std::string("PNG")}});
  EXPECT_EQ(s.text(), "Kleiner machen passt nicht zu dieser Datei (PNG). Das geht stattdessen:");
  EXPECT_EQ(als_dict(s).dump(), R"({"k":"konv.m.passtNichtZu","p":{"ziel":"@konv.ziel.klein","name":"PNG"}})");
  const T ohne_key("a.b", "{x}", {{"x", satz(T("Nur Text"))}});
  EXPECT_EQ(als_dict(ohne_key)["p"]["x"], "Nur Text");
}

// A template fault never fails: the template stands unfilled, key and
// values kept so the translation still comes out right.
TEST(Nutzersatz, TemplateFaultsLeaveTheTemplate) {
  struct Fall {
    const char* vorlage;
    Werte werte;
    const char* text;
  };
  const Fall faelle[] = {
      {"{von} nach {nach} ist noch nicht eingebaut.", {{"von", std::string("MP4")}},
       "{von} nach {nach} ist noch nicht eingebaut."},
      {"{} und {von}", {{"von", std::string("A")}}, "{} und {von}"},
      {"{0} und {von}", {{"von", std::string("A")}}, "{0} und {von}"},
      {"ein { allein {von}", {{"von", std::string("A")}}, "ein { allein {von}"},
      {"ein } allein {von}", {{"von", std::string("A")}}, "ein } allein {von}"},
      {"{{doppelt}} {von}", {{"von", std::string("A")}}, "{doppelt} A"},
      {"{{doppelt}}", {}, "{{doppelt}}"},
      {"{n} Stück, {r} mal", {{"n", std::int64_t{3}}, {"r", 2.5}}, "3 Stück, 2.5 mal"},
      {"{r}", {{"r", 3.0}}, "3.0"},
  };
  for (const auto& f : faelle) {
    const T s("k.x", f.vorlage, f.werte);
    EXPECT_EQ(s.text(), f.text) << f.vorlage;
    EXPECT_EQ(s.p().size(), f.werte.size());
  }
  const T zahl("k.x", "{n}", {{"n", std::int64_t{3}}, {"r", 2.5}});
  EXPECT_EQ(als_dict(zahl).dump(), R"({"k":"k.x","p":{"n":"3","r":"2.5"}})");
}

TEST(Nutzersatz, WithoutKeyTheInterfaceShowsThePlainText) {
  EXPECT_EQ(als_dict(T("nur Text")).dump(), R"({"k":"","p":{}})");
  EXPECT_EQ(als_dict(T("", "{x}", {{"x", std::string("y")}})).dump(), R"({"k":"","p":{}})");
  // Joined with other text it is plain text.
  const T s("konv.m.leer", "Leer");
  EXPECT_EQ(als_dict(T(s.text() + "!")).dump(), R"({"k":"","p":{}})");
}

TEST(Nutzersatz, EqualByTextAlone) {
  const T a("a.b", "Gleich");
  const T b("c.d", "Gleich");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, "Gleich");
  EXPECT_TRUE(T().empty());
  EXPECT_FALSE(a.empty());
}

}  // namespace
}  // namespace quorvel::nutzersatz
