#include "lib/tabwriter.h"

#include <algorithm>
#include <array>
#include <utility>

#include "lib/strings.h"
#include "lib/utf8.h"

namespace quelmo::lib {

namespace {

constexpr size_t kPadding = 2;
constexpr char kEscape = '\xff';

// The bytes Write acts on; inside an escape only its end counts, which is one of them.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  for (char c : {'\t', '\v', '\n', '\f', kEscape}) t[static_cast<unsigned char>(c)] = true;
  return t;
}();

}  // namespace

void TabWriter::CountWidth() {
  cell_width_ += RuneCount(std::string_view(text_.data(), text_.size()).substr(width_from_));
  width_from_ = text_.size();
}

size_t TabWriter::EndCell() {
  cells_.push_back(Cell{text_.size(), cell_width_});
  width_from_ = text_.size();
  cell_width_ = 0;
  return cells_.size() - lines_.back();
}

void TabWriter::EndEscape() {
  CountWidth();
  cell_width_ -= 2;  // the two escape bytes take no room
  in_escape_ = false;
}

Error TabWriter::Write(std::string_view data) {
  size_t start = 0;
  for (size_t i = 0; i < data.size(); i++) {
    // Most bytes are cell text: skip to the next one that ends or escapes a cell.
    while (i < data.size() && !kSpecial[static_cast<unsigned char>(data[i])]) i++;
    if (i == data.size()) break;
    char c = data[i];
    if (in_escape_) {
      if (c == kEscape) {
        Append(data.substr(start, i + 1 - start));
        start = i + 1;
        EndEscape();
      }
      continue;
    }
    if (c == '\t' || c == '\v' || c == '\n' || c == '\f') {
      Append(data.substr(start, i - start));
      CountWidth();
      start = i + 1;
      size_t cells = EndCell();
      if (c == '\f') {
        lines_.push_back(cells_.size());
        if (Error e = FlushBuffered()) return e;
      } else if (c == '\n') {
        if (Error e = EndLine(cells)) return e;
      }
    } else if (c == kEscape) {
      Append(data.substr(start, i - start));
      CountWidth();
      start = i;  // the escape byte stays in the text
      in_escape_ = true;
    }
  }
  Append(data.substr(start));
  return {};
}

Error TabWriter::WriteRow(std::initializer_list<std::string_view> cells) {
  CountWidth();
  size_t count = 0;
  for (std::string_view cell : cells) {
    if (IsPrintableASCII(cell)) {  // most cells: as they are, a column a byte
      Append(cell);
      cell_width_ += cell.size();
      width_from_ = text_.size();
    } else {
      escaped_.clear();
      AppendEscapedControls(escaped_, cell);
      Append(escaped_);
      CountWidth();
    }
    count = EndCell();
  }
  if (count == 0) count = EndCell();  // a line of no cells is one empty cell
  return EndLine(count);
}

Error TabWriter::EndLine(size_t cells) {
  lines_.push_back(cells_.size());
  return cells == 1 ? FlushBuffered() : Error{};
}

Error TabWriter::Flush() { return FlushBuffered(); }

Error TabWriter::FlushBuffered() {
  if (text_.size() > CellBegin(cells_.size())) {  // text of a cell not yet ended
    if (in_escape_) EndEscape();
    EndCell();
  }
  Format(0, lines_.size());
  Send();
  text_.clear();
  cells_.clear();
  lines_ = {0};
  width_from_ = 0;
  widths_.clear();
  return std::exchange(err_, Error{});
}

// Finds the column blocks of column widths_.size() among lines [line0, line1),
// fixes each block's width and formats the columns to its right within it.
void TabWriter::Format(size_t line0, size_t line1) {
  size_t column = widths_.size();
  for (size_t row = line0; row < line1; row++) {
    // A line's last cell is not tab-terminated and belongs to no column.
    if (column + 1 >= CellCount(row)) continue;

    WriteLines(line0, row);
    line0 = row;

    size_t width = 0;
    for (; row < line1 && column + 1 < CellCount(row); row++) {
      width = std::max(width, cells_[LineBegin(row) + column].width + kPadding);
    }

    widths_.push_back(width);
    Format(line0, row);
    widths_.pop_back();
    line0 = row;
  }
  WriteLines(line0, line1);
}

void TabWriter::WriteLines(size_t line0, size_t line1) {
  // A large table goes out in pieces rather than as one string.
  constexpr size_t kPiece = 64 * 1024;
  for (size_t i = line0; i < line1; i++) {
    for (size_t j = LineBegin(i); j < LineEnd(i); j++) {
      const Cell& cell = cells_[j];
      const size_t begin = CellBegin(j);
      pending_.append(text_.data() + begin, cell.end - begin);
      size_t column = j - LineBegin(i);
      if (column < widths_.size()) pending_.append(widths_[column] - cell.width, ' ');
    }
    // The last line is the one still being written: it has no line break yet.
    if (i + 1 < lines_.size()) pending_.push_back('\n');
    if (pending_.size() >= kPiece) Send();
  }
}

void TabWriter::Send() {
  if (!pending_.empty() && !err_) err_ = out_.Write(pending_);
  pending_.clear();
}

}  // namespace quelmo::lib
