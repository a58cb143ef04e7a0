// Aligned text tables: cells end at tabs, and a column's width is that of its
// widest cell within a run of consecutive lines that all reach that column.
//
// Cells ended by '\t' or '\v' are padded with spaces to the column width plus
// two; the last cell of a line is written as it is. '\f' ends a line
// like '\n' and also flushes. Text between two 0xff bytes is one unit: tabs in
// it do not split cells and the two 0xff bytes do not count towards the width.
// Widths count characters (a byte that is not valid UTF-8 counts as one).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lib/error.h"
#include "lib/io.h"

namespace quelmo::lib {

class TabWriter : public Writer {
 public:
  explicit TabWriter(Writer& out) : out_(out) {}

  // Buffers text; a line without any tab cannot affect later alignment, so
  // everything buffered so far is written out when one ends.
  Error Write(std::string_view data) override;

  // Formats and writes everything buffered, including a last line that has no
  // line break yet.
  Error Flush();

 private:
  struct Cell {
    std::string text;
    size_t width = 0;
  };
  using Line = std::vector<Cell>;

  void AppendText(std::string_view text);
  void CountWidth();
  size_t EndCell();  // returns the number of cells of the current line
  void EndEscape();
  void Format(std::string& out, size_t line0, size_t line1);
  void WriteLines(std::string& out, size_t line0, size_t line1);
  Error FlushBuffered();

  Writer& out_;
  std::vector<Line> lines_{Line{}};
  Cell cell_;
  size_t width_from_ = 0;  // bytes of cell_.text already counted in its width
  bool in_escape_ = false;
  std::vector<size_t> widths_;  // widths of the columns being formatted
};

}  // namespace quelmo::lib
