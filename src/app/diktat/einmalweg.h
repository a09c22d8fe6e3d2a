#pragma once

#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/diktat/diktatlauf.h"

// Small rules the dictation run and its one-shot road share.
namespace quorvel::diktat {



// The words of a text, as the word booking counts them.
long long woerter_in(std::string_view text) noexcept;


// The samples of a dictation's audio in one block: a view of what is in
// memory, or an archive read whole into `puffer` in pieces it allows.
std::span<const float> ton_ganz(const DiktatTon& audio, std::vector<float>& puffer);

}  // namespace quorvel::diktat
