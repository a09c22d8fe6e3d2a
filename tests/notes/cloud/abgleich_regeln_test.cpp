#include "notes/cloud/abgleich_regeln.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quorvel::sprachnotizen::notizen_cloud {
namespace {

using Json = nlohmann::ordered_json;
using typen::Notiz;

const Notiz LOKAL{"a.md", "A", typen::Prioritaet::ZWEI, typen::Status::OFFEN, typen::Quelle::SPRACHE, "", "alt", true};

Json satz(long long rev, bool weg, const std::string& text = "alt") {
  return Json{{"id", "0f8fad5b-d9cb-469f-a165-70867728950e"}, {"titel", "A"}, {"text", text}, {"prio", 2},
              {"erledigt", false}, {"rev", rev}, {"geloescht", weg}};
}

Basis basis(long long rev, bool weg, const std::string& text = "alt") {
  return Basis{rev, Fingerabdruck{"A", text, 2, false}, weg};
}

// Every row of the decision, each with the case that picks it.
TEST(NotizCloudAbgleich, OneTableOverAllRows) {
  const Notiz geaendert = [] {
    Notiz n = LOKAL;
    n.text = "lokal neu";
    return n;
  }();
  const struct {
    int zeile;
    const Notiz* lokal;
    bool korb;
    std::optional<Basis> b;
    std::optional<Json> c;
    bool frisch;
    bool voll;
    Schritt schritt;
    std::optional<long long> basis_rev;
    bool wieder;
    bool basis_aus_c;
  } faelle[] = {
      {1, &LOKAL, false, {}, {}, true, false, Schritt::HOCH, {}, false, false},
      {1, &LOKAL, false, {}, {}, false, true, Schritt::HOCH, {}, false, false},
      {2, &LOKAL, false, {}, {}, false, false, Schritt::NICHTS, {}, false, false},
      {3, &LOKAL, false, {}, satz(7, true), false, false, Schritt::HOCH, 7, true, false},
      {4, &LOKAL, false, {}, satz(7, false), false, false, Schritt::NICHTS, {}, false, true},
      {5, &LOKAL, false, {}, satz(7, false, "cloud"), false, false, Schritt::KONFLIKT, {}, false, false},
      {6, &LOKAL, false, basis(5, false), satz(5, false, "egal"), false, false, Schritt::NICHTS, {}, false, false},
      {6, &LOKAL, false, basis(5, false), {}, false, false, Schritt::NICHTS, {}, false, false},
      {7, &LOKAL, false, basis(5, false), satz(6, true), false, false, Schritt::LOKAL_IN_KORB, {}, false, true},
      {8, &LOKAL, false, basis(5, false), satz(6, false, "cloud"), false, false, Schritt::LOKAL_SETZEN, {}, false,
       true},
      {9, &geaendert, false, basis(5, false), {}, false, false, Schritt::HOCH, 5, false, false},
      {9, &LOKAL, false, basis(5, true), satz(5, true), false, false, Schritt::HOCH, 5, true, false},
      {10, &geaendert, false, basis(5, false), satz(6, true), false, false, Schritt::HOCH, 6, true, false},
      {11, &geaendert, false, basis(5, false), satz(6, false, "lokal neu"), false, false, Schritt::NICHTS, {}, false,
       true},
      {12, &geaendert, false, basis(5, false), satz(6, false, "cloud"), false, false, Schritt::KONFLIKT, {}, false,
       false},
      {13, nullptr, true, {}, satz(6, false), false, false, Schritt::NICHTS, {}, false, false},
      {14, nullptr, true, basis(5, true), satz(6, false), false, false, Schritt::AUS_KORB, {}, false, true},
      {14, nullptr, true, basis(5, false), satz(6, false), false, false, Schritt::AUS_KORB, {}, false, true},
      {15, nullptr, true, basis(5, true), satz(6, true), false, false, Schritt::NICHTS, {}, false, true},
      {16, nullptr, true, basis(5, true), {}, false, false, Schritt::NICHTS, {}, false, false},
      {16, nullptr, true, basis(5, true), satz(5, false), false, false, Schritt::NICHTS, {}, false, false},
      {17, nullptr, true, basis(5, false), {}, false, false, Schritt::CLOUD_LOESCHEN, {}, false, false},
      {17, nullptr, true, basis(5, false), satz(6, true), false, false, Schritt::CLOUD_LOESCHEN, {}, false, false},
      {17, nullptr, true, basis(5, false), satz(5, false), false, false, Schritt::CLOUD_LOESCHEN, {}, false, false},
      {18, nullptr, false, {}, satz(1, false), false, false, Schritt::LOKAL_NEU, {}, false, true},
      {19, nullptr, false, basis(5, true), satz(6, false), false, false, Schritt::LOKAL_NEU, {}, false, true},
      {19, nullptr, false, basis(5, false), satz(6, false), false, false, Schritt::LOKAL_NEU, {}, false, true},
      {20, nullptr, false, basis(5, true), satz(5, false), false, false, Schritt::NICHTS, {}, false, false},
      {21, nullptr, false, {}, {}, true, true, Schritt::NICHTS, {}, false, false},
      {21, nullptr, false, {}, satz(3, true), false, false, Schritt::NICHTS, {}, false, false},
      {22, nullptr, false, basis(5, true), satz(6, true), false, false, Schritt::NICHTS, {}, false, true},
      {23, nullptr, false, basis(5, true), {}, false, false, Schritt::NICHTS, {}, false, false},
      {23, nullptr, false, basis(5, true), satz(5, true), false, false, Schritt::NICHTS, {}, false, false},
      {24, nullptr, false, basis(5, false), {}, false, false, Schritt::CLOUD_LOESCHEN, {}, false, false},
      {24, nullptr, false, basis(5, false), satz(9, true), false, false, Schritt::CLOUD_LOESCHEN, {}, false, false},
      {24, nullptr, false, basis(5, false), satz(5, false), false, false, Schritt::CLOUD_LOESCHEN, {}, false, false},
  };
  std::set<int> gesehen;
  for (const auto& f : faelle) {
    const Entscheidung e = entscheiden(f.lokal, f.korb, f.b, f.c ? &*f.c : nullptr, f.frisch, f.voll);
    EXPECT_EQ(e.zeile, f.zeile);
    EXPECT_EQ(e.schritt, f.schritt) << f.zeile;
    EXPECT_EQ(e.basis_rev, f.basis_rev) << f.zeile;
    EXPECT_EQ(e.wieder, f.wieder) << f.zeile;
    EXPECT_EQ(e.basis_aus_c, f.basis_aus_c) << f.zeile;
    gesehen.insert(f.zeile);
  }
  EXPECT_EQ(gesehen.size(), 24u);
}

TEST(NotizCloudAbgleich, ABaseWithoutFingerprintCountsAsChanged) {
  const Basis ohne{5, std::nullopt, false};
  EXPECT_EQ(entscheiden(&LOKAL, false, ohne, nullptr, false, false).zeile, 9);
  // A local note takes precedence over the trash.
  EXPECT_EQ(entscheiden(&LOKAL, true, basis(5, false), nullptr, false, false).zeile, 6);
  EXPECT_EQ(rev_von(Json{{"rev", nullptr}}), 0);
  EXPECT_EQ(rev_von(Json{{"rev", "12"}}), 12);
}

std::map<std::string, Basis> lebendig(int n) {
  std::map<std::string, Basis> b;
  for (int i = 0; i < n; ++i) b.emplace("id" + std::to_string(i), basis(5, false));
  b.emplace("weg", basis(5, true));
  return b;
}

TEST(NotizCloudAbgleich, TheGuardAgainstMassDisappearance) {
  const struct {
    int aktiv;
    std::set<std::string> lokal;
    bool unvollstaendig;
    bool auffaellig;
    std::size_t gesperrt;
  } faelle[] = {
      {5, {"id0", "id1"}, false, true, 3},
      {6, {"id0", "id1", "id2"}, false, false, 0},
      {2, {}, false, false, 0},
      {6, {"id0", "id1", "id2"}, true, false, 3},
  };
  for (const auto& f : faelle) {
    const Waechter w = waechter(lebendig(f.aktiv), f.lokal, {}, {}, {}, f.unvollstaendig);
    EXPECT_EQ(w.aktiv, f.aktiv);
    EXPECT_EQ(w.auffaellig, f.auffaellig) << f.aktiv;
    EXPECT_EQ(w.sperre.size(), f.gesperrt) << f.aktiv;
  }
  // Three of five gone, one changed in the cloud since: two vanished, no alarm.
  const std::map<std::string, Json> cloud{{"id4", satz(6, false)}};
  Waechter w = waechter(lebendig(5), {"id0", "id1"}, {}, {}, cloud, false);
  EXPECT_EQ(w.schwund, (std::set<std::string>{"id2", "id3"}));
  EXPECT_FALSE(w.auffaellig);
  // Locked and trashed ids never count as vanished.
  w = waechter(lebendig(5), {"id0"}, {"id1", "id2"}, {"id3"}, {}, false);
  EXPECT_EQ(w.schwund, (std::set<std::string>{"id4"}));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::notizen_cloud
