// Latvian counts that agree in number with their noun: a count ending in 1
// (but not in 11) takes the singular, every other count the plural
// ("1 diena", "21 diena", "11 dienas", "0 dokumenti"). Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvelo::support {

// Whether `count` takes the singular noun.
bool is_latvian_singular(std::int64_t count);
// The noun that agrees with `count`.
std::string_view latvian_noun(std::int64_t count, std::string_view singular,
                              std::string_view plural);
// The count, a blank and the agreeing noun.
std::string latvian_count(std::int64_t count, std::string_view singular, std::string_view plural);

}  // namespace tarvelo::support
