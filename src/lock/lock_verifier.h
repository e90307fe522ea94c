#pragma once

// The app-lock verifier: the salt, one "$", then 64 lower-case hexadecimal digits of a SHA-256 chain
// (the salt, a zero byte and the password's UTF-8 bytes, hashed once and then 100,000 times more over the
// previous digest). Stored states hold verifiers of exactly this form, so neither the form nor the chain
// may change. Each call costs 100,001 digests: callers run it on the blocking pool, never on the main
// thread and never with the state lock held.

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrix::lock {

inline constexpr std::size_t LOCK_HASH_ROUNDS = 100'000;

std::string hash_lock_password(std::string_view salt, std::string_view password);

// True when `password` makes exactly `stored` again with the salt before its first "$"; a verifier
// without "$", with upper-case digits or with anything after its digest never matches. The comparison
// takes the same time wherever the texts differ.
bool check_lock_password(std::string_view stored, std::string_view password);

// A verifier for a new password, with a fresh random salt.
std::string new_lock_verifier(std::string_view password);

} // namespace ombrix::lock
