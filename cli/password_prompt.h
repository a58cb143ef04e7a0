// Prompting for a password or a two-step code on the terminal.
#pragma once

#include <string>
#include <string_view>

#include "lib/error.h"
#include "lib/io.h"

namespace quelmo::cli {

// Writes "<prompt>: " to `output` and reads one line from the terminal behind
// `input` without echoing it. Refuses when `input` is not an interactive
// console, and when the answer is blank.
lib::Result<std::string> PromptPassword(const lib::Reader& input, lib::Writer& output,
                                        std::string_view prompt);

}  // namespace quelmo::cli
