#include "discord/pushmute/zugaenglichkeit.h"

#include <gtest/gtest.h>

#include <map>

namespace quorvel::discord::pushmute {
namespace {

struct Knoten final : Element {
  std::string n;
  std::vector<std::shared_ptr<const Element>> k;
  explicit Knoten(std::string name, std::vector<std::shared_ptr<const Element>> kinder = {})
      : n(std::move(name)), k(std::move(kinder)) {}
  std::string name() const override { return n; }
  std::vector<std::shared_ptr<const Element>> children() const override { return k; }
};

std::shared_ptr<const Element> knoten(std::string name, std::vector<std::shared_ptr<const Element>> kinder = {}) {
  return std::make_shared<Knoten>(std::move(name), std::move(kinder));
}

struct Quelle final : Baumquelle {
  std::map<int, std::shared_ptr<const Element>> fenster;
  std::shared_ptr<const Element> main_window(int pid) override {
    const auto it = fenster.find(pid);
    return it == fenster.end() ? nullptr : it->second;
  }
};

TEST(Zugaenglichkeit, FindsTheFixedWordsOnceAndNeverClaimsTheBinding) {
  auto q = std::make_shared<Quelle>();
  q->fenster[7] = knoten("Discord", {knoten("Geheimer Chat"),
                                     knoten("keybinds", {knoten("F24"), knoten("Push to Mute"), knoten("f24")}),
                                     knoten("Sprachaktivität"), knoten("SPRACHAKTIVITÄT")});
  const auto b = accessible_setup([] { return ProcessMap{{5, 1.0}, {7, 2.0}}; }, q);
  EXPECT_TRUE(b.available);
  EXPECT_FALSE(b.configured);
  // Each spelling met is a word; other text never leaves.
  EXPECT_EQ(b.labels, (std::vector<std::string>{"keybinds", "Sprachaktivität", "SPRACHAKTIVITÄT", "F24",
                                                "Push to Mute", "f24"}));
}

TEST(Zugaenglichkeit, ManualPathWithoutDiscordOrTree) {
  auto q = std::make_shared<Quelle>();
  const auto ohne_fenster = accessible_setup([] { return ProcessMap{{5, 1.0}}; }, q);
  EXPECT_FALSE(ohne_fenster.available);
  EXPECT_TRUE(ohne_fenster.labels.empty());
  EXPECT_FALSE(accessible_setup([] { return ProcessMap{}; }, q).available);
  EXPECT_FALSE(accessible_setup([] { return ProcessMap{{5, 1.0}}; }, nullptr).available);
  EXPECT_FALSE(accessible_setup([]() -> ProcessMap { throw std::runtime_error("refused"); }, q).available);
}

TEST(Zugaenglichkeit, TheWalkStopsAtItsBounds) {
  // 349 plain children, then the word: the root and 349 fill the count.
  std::vector<std::shared_ptr<const Element>> viele(349, knoten("x"));
  viele.push_back(knoten("Keybinds"));
  std::vector<std::string> labels;
  woerter_im_baum(Knoten("root", viele), labels);
  EXPECT_TRUE(labels.empty()) << "element 351 is not looked at";

  viele.erase(viele.begin());
  woerter_im_baum(Knoten("root", viele), labels);
  EXPECT_EQ(labels, std::vector<std::string>{"Keybinds"});

  // A queue already full drops further children.
  std::vector<std::shared_ptr<const Element>> breit(400, knoten("x"));
  breit[360] = knoten("F24");
  labels.clear();
  woerter_im_baum(Knoten("root", {knoten("a", breit)}), labels);
  EXPECT_TRUE(labels.empty());
}

}  // namespace
}  // namespace quorvel::discord::pushmute
