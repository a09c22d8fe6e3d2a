#pragma once

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel::handy::dienst {
class HandyDienst;
}

// The ready-made hooks the notes-cloud sync is built with: the account's
// access token, the phone pairing's access and a transcriber over a
// recogniser. The readers never fail towards the sync; only the
// transcriber reports failure, by raising.
namespace quorvel::sprachnotizen::notizen_cloud {

using ZugangFn = std::function<std::optional<std::pair<std::string, std::string>>()>;
// A recording to text. A stop asked through the token ends it between
// pieces by raising, never by answering the text so far as the whole.
using AbschreibenFn = std::function<std::string(const std::filesystem::path&, std::stop_token)>;
// One piece of mono float samples at 16 kHz to text; none counts as empty.
using ErkenneFn = std::function<std::optional<std::string>(std::span<const float>)>;

// A token that runs out sooner than this already counts as none, so no
// request leaves with a token that dies on the way.
inline constexpr double TOKEN_VORLAUF_S = 30.0;

// Where the token reader looks; every member empty takes the account
// client's own (the stored state, its signature check, the wall clock).
struct TokenQuellen {
  std::function<std::string()> gespeichert{};
  std::function<nlohmann::ordered_json(std::string_view)> pruefen{};
  std::function<double()> jetzt{};  // Unix seconds
};

// The signed-in user's access token, or "" (nobody signed in, the token
// does not verify or expires within TOKEN_VORLAUF_S). Only reads: no
// request, no refresh. Never raises.
std::string standard_token() noexcept;
std::string standard_token(const TokenQuellen& quellen) noexcept;

// A reader of (pc_id, mailbox key) that asks `dienst` afresh at every call:
// none while its relay mailbox is not connected or its secret holds no key,
// and on any failure (an unreadable PC key included). The key is passed on
// as it is and never logged or kept here.
ZugangFn zugang_aus_handy(std::shared_ptr<handy::dienst::HandyDienst> dienst);

struct AbschreibenOptionen {
  // Held during each single recognition call, never across pieces, so
  // other users of the recogniser get a turn in between.
  std::shared_ptr<std::mutex> sperre{};
  // The decoder; the phone notes' own unless a test passes one.
  std::function<std::vector<float>(const std::filesystem::path&)> dekodiere{};
};

// A transcriber: decodes the file, cuts it into pieces of at most 30 s at
// quiet spots, recognises them in order and joins the trimmed non-empty
// texts with one blank. Decoding and recognition failures pass out; a stop
// asked before decoding or between two pieces raises
// handy::abschrift::Angehalten, so no further piece is recognised.
AbschreibenFn abschreiben_mit(ErkenneFn erkenne, AbschreibenOptionen optionen = {});

}  // namespace quorvel::sprachnotizen::notizen_cloud
