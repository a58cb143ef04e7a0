// Number and boolean syntax of flag values. Integers: base prefixes 0x, 0o and
// 0b, a leading 0 alone for octal, underscores only between digits or after a
// prefix ("1_000", "0x_ff"). Floats: decimal or hexadecimal with a "p" exponent,
// and "inf", "infinity" or "nan" in any letter case. Booleans: 1, t, T, true,
// TRUE, True and 0, f, F, false, FALSE, False. Bad syntax and a value out of
// range are told apart, so the flag's message says which.
#pragma once

#include <cstdint>
#include <string_view>

namespace quelmo::lib::flag {

enum class NumError { kNone, kSyntax, kRange };

NumError ParseInt(std::string_view s, int64_t& out);
NumError ParseUint(std::string_view s, uint64_t& out);
NumError ParseFloat(std::string_view s, double& out);
NumError ParseBool(std::string_view s, bool& out);

}  // namespace quelmo::lib::flag
