// The stored form of a remembered player PIN: a salted, stretched hash, so the configuration
// file never holds the digits of a player's account number.
#pragma once

#include <string>
#include <string_view>

namespace tvl {

// Whether text has the stored form ("pin1$<salt hex>$<hash hex>").
bool is_profile_pin_hash(std::string_view text);
// A new stored form for the digits with a fresh random salt.
std::string make_profile_pin_hash(std::string_view digits);
// Whether the digits hash to the stored form.
bool profile_pin_matches(std::string_view stored, std::string_view digits);

} // namespace tvl
