#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// CSV after RFC 4180 (comma, double quote) for the dictionary exchange, and
// the byte decoding of an imported file.
namespace quorvel::dictionary::csv {

// One record, each field quoted only where it must be, ended by CR LF.
std::string zeile(const std::vector<std::string>& felder);

// Reads record by record. A record that breaks the rules (a quote inside an
// unquoted field, text after a closing quote, a bare CR, a quoted field never
// closed) is reported unreadable and reading resumes at the next line end.
class Leser {
 public:
  struct Satz {
    bool lesbar = true;
    std::vector<std::string> felder;  // empty for an empty line
  };
  explicit Leser(std::string_view text) : text_(text) {}
  std::optional<Satz> naechster();

 private:
  Satz kaputt();
  bool feld_gequotet(std::string& feld);
  bool feld_roh(std::string& feld);
  bool zeilenende();

  std::string_view text_;
  std::size_t pos_ = 0;
};

// The file's text: UTF-16 first when it opens with either byte-order mark,
// then UTF-8 (its byte-order mark dropped), then Windows-1252, and as the
// last resort UTF-8 with every bad sequence as U+FFFD.
std::string dekodieren(std::string_view roh);

}  // namespace quorvel::dictionary::csv
