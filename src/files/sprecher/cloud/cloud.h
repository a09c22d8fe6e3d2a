#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

// Cloud speaker separation's notice, cost estimate and consent. The cloud
// run uploads the user's audio to OpenAI with the user's own key, so it
// runs only after a consent bound to the very wording that was shown; any
// error on the way to an answer means no consent. Qt-free.
namespace quorvel::sprecher::cloud {

inline constexpr std::string_view HINWEIS_FASSUNG = "2026-11-18-sprecher-cloud-1";
inline constexpr double USD_JE_MINUTE = 0.006;

// The notice in "de" or "en"; std::out_of_range for any other language.
std::string_view hinweis(std::string_view sprache);
// "de" for an interface language whose first two letters are "de" in any
// case, "en" for every other.
std::string hinweis_sprache(std::string_view sprache);
// SHA-256 of the notice's UTF-8 bytes, lower-case hex; std::out_of_range
// for a language other than "de" and "en".
std::string hinweis_hash(std::string_view sprache);

struct Kosten {
  long long minuten = 0;  // started minutes
  double usd = 0.0;       // to the thousandth
  std::string text;       // in the notice language
};
// From a duration in seconds, a number or a text holding one; anything
// else, negative, infinite and NaN durations count as 0.
Kosten kosten_schaetzung(const nlohmann::ordered_json& sekunden, std::string_view sprache = "de");
Kosten kosten_schaetzung(double sekunden, std::string_view sprache = "de");

// The one interface of both consent kinds.
class Zustimmung {
 public:
  virtual ~Zustimmung() = default;
  // Never raises: an error is no consent.
  virtual bool erteilt() const noexcept = 0;
  virtual void erteilen(std::string_view sprache = "de") = 0;
  virtual void widerrufen() = 0;
};

// The model choice's consent check for a function and a provider; an empty
// callable means the model choice is not there.
using CloudErlaubt = std::function<bool(std::string_view funktion, std::string_view anbieter)>;

// A consent record of this subsystem per account and provider, one small
// JSON file in `ordner`.
class CloudZustimmung : public Zustimmung {
 public:
  explicit CloudZustimmung(std::filesystem::path ordner, std::string konto = {}, std::string anbieter = "openai");
  bool erteilt() const noexcept override;
  // Raises std::system_error (or schreibsperre::SperreVerletzt) when the
  // record cannot be stored; an earlier record then stays as it was.
  void erteilen(std::string_view sprache = "de") override;
  // A missing record is no error.
  void widerrufen() override;
  // The record's path: the account key enters only through a hash.
  std::filesystem::path _datei() const;

 private:
  std::filesystem::path ordner_;
  std::string konto_;
  std::string anbieter_;
};

// The model choice's central consent, which only its own dialog grants
// and revokes: here it is only asked.
class ZustimmungW3 : public Zustimmung {
 public:
  static constexpr std::string_view FUNKTION = "sprechertrennung";
  explicit ZustimmungW3(CloudErlaubt cloud_erlaubt, std::string_view anbieter = "openai");
  static bool verfuegbar(const CloudErlaubt& cloud_erlaubt) noexcept;
  bool erteilt() const noexcept override;
  // Both raise std::runtime_error: the model choice's dialog owns them.
  void erteilen(std::string_view sprache = "de") override;
  void widerrufen() override;

 private:
  CloudErlaubt cloud_erlaubt_;
  std::string anbieter_;
};

// The central consent whenever the model choice is there, else the own
// record for `ordner` and `konto`; chosen anew on every call.
std::shared_ptr<Zustimmung> zustimmung_fuer(const std::filesystem::path& ordner, const std::string& konto,
                                            const CloudErlaubt& cloud_erlaubt);

}  // namespace quorvel::sprecher::cloud
