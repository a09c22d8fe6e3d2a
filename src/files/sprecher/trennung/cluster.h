#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <Eigen/Core>

// The engine's clustering of voice prints into speakers: average-linkage
// agglomeration with a cached nearest neighbour per row, bringing a
// labelling to a requested count, cosine 2-means and k-means, speaking-time
// weighted centres, and the assignment of one window's voices to different
// speakers. Stateless; the inputs are never written. An internal header of
// the engine.
namespace quorvel::sprecher::trennung {

using Etiketten = std::vector<std::int64_t>;
using Abdruecke = Eigen::MatrixXd;  // one voice print per row

// Threshold mode without `ziel` (a distance equal to `schwelle` still
// merges), count mode with it. Labels number the clusters by first member.
Etiketten _durchschnitt_cluster(const Eigen::MatrixXf& dist, const std::vector<double>& groessen,
                                std::optional<std::int64_t> ziel, double schwelle);
// The speaker column for each row; different columns whenever there are
// enough, the lexicographically first best choice on ties.
std::vector<int> _beste_zuordnung(const Eigen::MatrixXd& sim);
Eigen::MatrixXd _zentren(const Abdruecke& e, const Etiketten& etik, const std::vector<double>& gewicht);
std::optional<Etiketten> _zweiteilen(const Abdruecke& e, const std::vector<double>& dauer, int runden = 15);
Etiketten _auf_anzahl(const Abdruecke& e, const Etiketten& etik, const std::vector<double>& dauer, std::int64_t ziel,
                      double min_dauer_s = 2.0);
Etiketten _verfeinern(const Abdruecke& e, const Etiketten& etik, const std::vector<double>& dauer, int runden = 10);

}  // namespace quorvel::sprecher::trennung
