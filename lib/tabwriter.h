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
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "lib/error.h"
#include "lib/grow_buffer.h"
#include "lib/io.h"

namespace quelmo::lib {

class TabWriter : public Writer {
 public:
  explicit TabWriter(Writer& out) : out_(out) {}

  // Buffers text; a line without any tab cannot affect later alignment, so
  // everything buffered so far is written out when one ends.
  Error Write(std::string_view data) override;

  // Writes one whole line (begun after a line break) whose cells are `cells`,
  // each shown as EscapeControls shows it. Text from outside thus ends no
  // cell or line, and a 0xff byte in it is text like any other.
  Error WriteRow(std::initializer_list<std::string_view> cells);

  // Formats and writes everything buffered, including a last line that has no
  // line break yet.
  Error Flush();

 private:
  // Cells live in one text buffer, one after another: a cell begins where the
  // one before it ends. A line is the run of cells from its first.
  struct Cell {
    size_t end = 0;  // in text_
    size_t width = 0;
  };

  size_t LineBegin(size_t line) const { return lines_[line]; }
  size_t LineEnd(size_t line) const {
    return line + 1 < lines_.size() ? lines_[line + 1] : cells_.size();
  }
  size_t CellCount(size_t line) const { return LineEnd(line) - LineBegin(line); }
  size_t CellBegin(size_t cell) const { return cell == 0 ? 0 : cells_[cell - 1].end; }
  void Append(std::string_view text) { text_.append(text.data(), text.size()); }

  void CountWidth();
  size_t EndCell();             // returns the number of cells of the current line
  Error EndLine(size_t cells);  // the line of `cells` cells just ended
  void EndEscape();
  void Format(size_t line0, size_t line1);
  void WriteLines(size_t line0, size_t line1);
  void Send();
  Error FlushBuffered();

  Writer& out_;
  GrowBuffer<char> text_;
  GrowBuffer<Cell> cells_;
  std::vector<size_t> lines_{0};  // index of each line's first cell
  size_t cell_width_ = 0;
  size_t width_from_ = 0;  // bytes of the cell already counted in its width
  bool in_escape_ = false;
  std::vector<size_t> widths_;  // widths of the columns being formatted
  std::string pending_;         // formatted text not yet written out
  std::string escaped_;         // a row's cell as it is shown
  Error err_;
};

}  // namespace quelmo::lib
