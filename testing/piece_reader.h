// A reader that hands out its text a few bytes at a time, as a slow pipe or
// socket does, then ends with an error when given one.
#pragma once

#include <algorithm>
#include <string>
#include <utility>

#include "lib/error.h"
#include "lib/io.h"

namespace quelmo::testing {

class PieceReader : public lib::Reader {
 public:
  PieceReader(std::string data, size_t piece, lib::Error end = {})
      : data_(std::move(data)), piece_(piece), end_(std::move(end)) {}

  lib::ReadResult Read(char* buf, size_t size) override {
    if (pos_ == data_.size()) return {0, !end_, end_};
    size_t n = std::min({size, piece_, data_.size() - pos_});
    std::copy_n(data_.data() + pos_, n, buf);
    pos_ += n;
    return {n, false, {}};
  }

 private:
  std::string data_;
  size_t piece_;
  size_t pos_ = 0;
  lib::Error end_;
};

}  // namespace quelmo::testing
