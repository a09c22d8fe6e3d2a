#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// File names of notes: a title's stem that Windows takes as a name, the
// stem's limit in a folder, the candidate names tried when one is taken, and
// when an existing name still fits a title. Pure functions; lengths count
// code points, only the folder path counts UTF-8 bytes.
namespace quorvel::sprachnotizen::ablage {

inline constexpr int STAMM_MAX = 80;
inline constexpr int PFAD_BUDGET = 240;
inline constexpr int MAX_VERSUCHE = 9999;
inline constexpr std::string_view PAPIERKORB = ".papierkorb";

// Category Cc: U+0000..U+001F and U+007F..U+009F.
bool ist_steuerzeichen(char32_t c);
// One of < > : " / \ | ? *.
bool ist_verboten(char32_t c);

// The stem of a title: never empty, at most `max_zeichen` characters, plus
// the one underscore a device name gets.
std::string dateiname_stamm(std::string_view titel, int max_zeichen);

// 240 minus the folder path's UTF-8 bytes minus 13, kept within 20..80.
int stamm_grenze(const std::filesystem::path& ordner);

// The stem and ".md", from n = 2 on with " (n)" before the ending; in the
// trash with " ~n".
std::string kandidat(std::string_view stamm, int n);
std::string korb_kandidat(std::string_view stamm, int n);

// Whether the file name `aktuell` (without ".md") still fits the stem:
// equal under lower case, or the stem followed by " (digits)".
bool passt_zum_stamm(std::string_view aktuell, std::string_view stamm);

// A Windows device name before the first dot: CON, PRN, AUX, NUL, COM1..9, LPT1..9.
bool reserviert(std::string_view stamm);

}  // namespace quorvel::sprachnotizen::ablage
