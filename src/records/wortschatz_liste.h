#pragma once

#include <string>
#include <unordered_set>
#include <vector>

// The editorial vocabulary lists: common German and English words as they
// occur in dictation, lower case, letters a to z only, umlauts and the sharp
// s in their two-letter form. Built once on first use, never changed.
namespace quorvel::wortschatz_liste {

// The words in editorial order.
const std::vector<std::string>& WORTSCHATZ_DE_ROH();
const std::vector<std::string>& WORTSCHATZ_EN_ROH();
// The same as sets, for membership tests.
const std::unordered_set<std::string>& WORTSCHATZ_DE();
const std::unordered_set<std::string>& WORTSCHATZ_EN();

}  // namespace quorvel::wortschatz_liste
