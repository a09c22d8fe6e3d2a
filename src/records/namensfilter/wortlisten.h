#pragma once

#include <map>
#include <string>
#include <vector>

// The data of the display-name filter. The character maps: look-alike
// letters, Cyrillic and Greek by sound, and digits and signs that stand for
// letters; keys are single characters, values UTF-8 texts of Latin letters.
// The word lists (from assets/namensfilter/, built in): heavy words that
// block anywhere, mild ones that block only on their own or beside a
// filler, the fillers, harmless words that cover a find, and words of the
// scripts not written in Latin letters (NFC). The first four hold only
// a to z; no entry stands twice or in two lists.
namespace quorvel::wortlisten {

const std::map<char32_t, std::string>& HOMOGLYPHEN();
const std::map<char32_t, std::string>& UMSCHRIFT();
const std::map<char32_t, std::string>& LEET();

const std::vector<std::string>& SCHWER();
const std::vector<std::string>& MILD();
const std::vector<std::string>& FUELLER();
const std::vector<std::string>& HARMLOS();
const std::vector<std::string>& FREMDSCHRIFT();
// The two mild words that block only as a whole name or a name part of
// their own, never beside a filler.
const std::vector<std::string>& MILD_NUR_WORT();

}  // namespace quorvel::wortlisten
