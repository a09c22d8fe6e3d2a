#include "files/sprecher/trennung/cluster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel::sprecher::trennung {
namespace {

// A symmetric distance matrix from its upper triangle, row by row.
Eigen::MatrixXf abstaende(int n, std::initializer_list<float> oben) {
  Eigen::MatrixXf d = Eigen::MatrixXf::Zero(n, n);
  auto it = oben.begin();
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) d(i, j) = d(j, i) = *it++;
  return d;
}

// Unit voice prints at the given angles (degrees) in a plane.
Abdruecke winkel(std::initializer_list<double> grad) {
  Abdruecke e(static_cast<Eigen::Index>(grad.size()), 2);
  Eigen::Index r = 0;
  for (const double g : grad) {
    e(r, 0) = std::cos(g * M_PI / 180);
    e(r, 1) = std::sin(g * M_PI / 180);
    ++r;
  }
  return e;
}

TEST(SprecherCluster, AverageLinkageByThresholdAndCount) {
  const std::vector<double> eins3(3, 1.0);
  struct Fall {
    Eigen::MatrixXf dist;
    std::vector<double> groessen;
    std::optional<std::int64_t> ziel;
    double schwelle;
    Etiketten etik;
  } faelle[] = {
      {Eigen::MatrixXf(0, 0), {}, std::nullopt, 0.35, {}},
      {Eigen::MatrixXf::Zero(1, 1), {1}, std::nullopt, 0.35, {0}},
      {abstaende(3, {0.5F, 0.6F, 0.7F}), eins3, std::nullopt, 0.35, {0, 1, 2}},
      {abstaende(2, {0.35F}), {1, 1}, std::nullopt, 0.35, {0, 0}},
      {abstaende(3, {0.2F, 0.2F, 0.2F}), eins3, std::nullopt, 0.35, {0, 0, 0}},
      // 0 and 1 merge; their mean distance to 2 is 0.375, or 0.3125 with sizes 3 and 1.
      {abstaende(3, {0.125F, 0.25F, 0.5F}), eins3, std::nullopt, 0.37, {0, 0, 1}},
      {abstaende(3, {0.125F, 0.25F, 0.5F}), eins3, std::nullopt, 0.375, {0, 0, 0}},
      {abstaende(3, {0.125F, 0.25F, 0.5F}), {3, 1, 1}, std::nullopt, 0.3125, {0, 0, 0}},
      {abstaende(3, {0.125F, 0.25F, 0.5F}), {3, 1, 1}, std::nullopt, 0.31, {0, 0, 1}},
      // Count mode ignores the threshold and stops at the count or at infinity.
      {abstaende(3, {0.9F, 0.9F, 0.9F}), eins3, 1, 0.0, {0, 0, 0}},
      {abstaende(3, {0.1F, 0.2F, 0.3F}), eins3, 3, 1.0, {0, 1, 2}},
      {abstaende(3, {0.1F, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}), eins3, 1,
       0.0, {0, 0, 1}},
      // Labels follow each cluster's first member.
      {abstaende(5, {0.9F, 0.9F, 0.9F, 0.9F, 0.9F, 0.1F, 0.9F, 0.9F, 0.9F, 0.9F}), std::vector<double>(5, 1.0),
       std::nullopt, 0.35, {0, 1, 2, 1, 3}},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(_durchschnitt_cluster(f.dist, f.groessen, f.ziel, f.schwelle), f.etik) << f.dist;
}

TEST(SprecherCluster, EachVoiceOfAWindowToADifferentSpeaker) {
  struct Fall {
    Eigen::MatrixXd sim;
    std::vector<int> wahl;
  } faelle[] = {
      {Eigen::MatrixXd(0, 3), {}},
      {(Eigen::MatrixXd(2, 1) << 0.2, 0.9).finished(), {0, 0}},
      {(Eigen::MatrixXd(2, 2) << 0.9, 0.8, 0.85, 0.1).finished(), {1, 0}},
      {Eigen::MatrixXd::Constant(3, 4, 0.5), {0, 1, 2}},
      {(Eigen::MatrixXd(2, 3) << 0.9, 0.1, 0.2, 0.8, 0.1, 0.7).finished(), {0, 2}},
  };
  for (const auto& f : faelle) EXPECT_EQ(_beste_zuordnung(f.sim), f.wahl) << f.sim;
}

TEST(SprecherCluster, CentresAreWeightedAndOfUnitLength) {
  const Abdruecke e = winkel({0, 90, 0});
  const Eigen::MatrixXd z = _zentren(e, {0, 0, 2}, {1, 3, 0});
  ASSERT_EQ(z.rows(), 3);
  EXPECT_NEAR(z(0, 0), 1 / std::sqrt(10.0), 1e-12);
  EXPECT_NEAR(z(0, 1), 3 / std::sqrt(10.0), 1e-12);
  EXPECT_EQ(z.row(1).norm(), 0.0);
  EXPECT_EQ(z.row(2).norm(), 0.0);  // members that weigh nothing
}

TEST(SprecherCluster, SplitInTwoOnlyWhereTwoGroupsAre) {
  const auto teil = _zweiteilen(winkel({0, 2, 4, 90, 92}), {1, 1, 1, 1, 1});
  ASSERT_TRUE(teil);
  EXPECT_EQ((*teil)[0], (*teil)[1]);
  EXPECT_EQ((*teil)[1], (*teil)[2]);
  EXPECT_EQ((*teil)[3], (*teil)[4]);
  EXPECT_NE((*teil)[0], (*teil)[3]);
  EXPECT_EQ(_zweiteilen(winkel({10}), {1}), std::nullopt);
  EXPECT_EQ(_zweiteilen(winkel({10, 10, 10}), {1, 2, 3}), std::nullopt);
  EXPECT_EQ(_zweiteilen(winkel({0, 90}), {0, 0}), std::nullopt);
}

TEST(SprecherCluster, BringingToACount) {
  // Four clusters; 1 and 2 are the most similar pair.
  const Abdruecke vier = winkel({0, 60, 62, 150});
  EXPECT_EQ(_auf_anzahl(vier, {0, 1, 2, 3}, {1, 1, 1, 1}, 3), (Etiketten{0, 1, 1, 2}));
  EXPECT_EQ(_auf_anzahl(vier, {0, 1, 2, 3}, {1, 1, 1, 1}, 0), (Etiketten{0, 0, 0, 0}));
  // Too few: split only when both halves carry enough speaking time.
  const Abdruecke zwei_gruppen = winkel({0, 1, 90, 91});
  struct Fall {
    std::vector<double> dauer;
    bool geteilt;
  } faelle[] = {{{1.0, 0.9, 2.5, 2.5}, false}, {{1.0, 1.0, 2.5, 2.5}, true}};
  for (const auto& f : faelle) {
    const Etiketten e = _auf_anzahl(zwei_gruppen, {0, 0, 0, 0}, f.dauer, 2);
    EXPECT_EQ(e[0] != e[2], f.geteilt) << f.dauer[1];
    if (f.geteilt) {
      EXPECT_EQ(e[0], e[1]);
      EXPECT_EQ(e[2], e[3]);
    }
  }
  // Above the number of voice prints: one cluster each as far as they allow;
  // a single voice print is never split.
  const Etiketten mehr = _auf_anzahl(winkel({0, 90}), {0, 0}, {5, 5}, 7);
  ASSERT_EQ(mehr.size(), 2U);
  EXPECT_NE(mehr[0], mehr[1]);
  EXPECT_EQ(_auf_anzahl(winkel({0}), {0}, {5}, 3), (Etiketten{0}));
}

TEST(SprecherCluster, RefinementKeepsEveryCluster) {
  EXPECT_EQ(_verfeinern(winkel({0, 45}), {0, 0}, {1, 1}), (Etiketten{0, 0}));
  // Item 2 sits nearer the other centre and moves there.
  EXPECT_EQ(_verfeinern(winkel({0, 5, 80, 85, 90}), {0, 0, 0, 1, 1}, {1, 1, 1, 1, 1}), (Etiketten{0, 0, 1, 1, 1}));
  const Etiketten stabil{0, 0, 1, 1};
  EXPECT_EQ(_verfeinern(winkel({0, 5, 85, 90}), stabil, {1, 1, 1, 1}), stabil);
  // Cluster 1 weighs nothing, so its centre is zero and its member would
  // leave it: that pass is thrown away.
  EXPECT_EQ(_verfeinern(winkel({0, 5, 3}), {0, 0, 1}, {1, 1, 0}), (Etiketten{0, 0, 1}));
}

}  // namespace
}  // namespace quorvel::sprecher::trennung
