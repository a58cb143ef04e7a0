// What the fuzz targets share: a failed property stops the run loudly, and the
// round trip that every record read from outside must survive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "filedrop/clean_name.h"
#include "lib/error.h"
#include "lib/io.h"
#include "lib/json/decode.h"
#include "testing/piece_reader.h"

namespace quelmo::fuzz {

// Prints what broke and ends the run; libFuzzer keeps the input that did it.
[[noreturn]] inline void Fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "property violated: %.*s\n%.*s\n", static_cast<int>(what.size()),
               what.data(), static_cast<int>(detail.size()), detail.data());
  __builtin_trap();
}

inline void Check(bool ok, std::string_view what, std::string_view detail = {}) {
  if (!ok) Fail(what, detail);
}

inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Text from another machine that reaches a terminal holds no control character.
inline void CheckTerminalSafe(std::string_view s, std::string_view what) {
  Check(!filedrop::HasControlChar(s), std::string(what) + " holds a control character", s);
}

// A record written and read back writes the same text again.
template <class T>
void CheckRoundTrip(const T& record, std::string_view what, lib::json::WriterOptions options = {}) {
  const std::string text = lib::json::Marshal(record, options);
  T again;
  if (lib::Error e = lib::json::Unmarshal(text, again)) {
    Fail(std::string(what) + ": the written record does not read back", text + "\n" + e.message());
  }
  const std::string second = lib::json::Marshal(again, options);
  Check(second == text, std::string(what) + ": the record changed on the way round",
        text + "\n---\n" + second);
}

// Reads a record as the daemon's answers are read, from a stream arriving in
// pieces, and checks that this reads what the whole text reads. True when it
// decoded; `out` holds the record.
template <class T>
bool DecodeStreamed(std::string_view text, T& out, std::string_view what) {
  T whole;
  const lib::Error whole_err = lib::json::Unmarshal(text, whole);
  testing::PieceReader pieces(std::string(text), 1 + text.size() % 13);
  lib::Error read_err;
  const lib::Error err = lib::json::UnmarshalStream(pieces, out, read_err);
  Check(!read_err, std::string(what) + ": reading the pieces failed", read_err.message());
  Check(static_cast<bool>(err) == static_cast<bool>(whole_err),
        std::string(what) + ": streamed and whole reads disagree",
        err.message() + "\n---\n" + whole_err.message());
  if (err) {
    Check(err.message() == whole_err.message(),
          std::string(what) + ": streamed and whole reads fail differently",
          err.message() + "\n---\n" + whole_err.message());
    return false;
  }
  Check(lib::json::Marshal(out) == lib::json::Marshal(whole),
        std::string(what) + ": streamed and whole reads give different records");
  return true;
}

// A daemon answer: read as the local API client reads it, then round trip.
template <class T>
void DaemonRecord(std::string_view text, std::string_view what) {
  T record;
  if (DecodeStreamed(text, record, what)) CheckRoundTrip(record, what);
}

}  // namespace quelmo::fuzz
