#include "lib/tabwriter.h"

#include <algorithm>
#include <utility>

#include "lib/utf8.h"

namespace quelmo::lib {

namespace {

constexpr size_t kPadding = 2;
constexpr char kEscape = '\xff';

}  // namespace

void TabWriter::AppendText(std::string_view text) { cell_.text.append(text); }

void TabWriter::CountWidth() {
  cell_.width += RuneCount(std::string_view(cell_.text).substr(width_from_));
  width_from_ = cell_.text.size();
}

size_t TabWriter::EndCell() {
  Line& line = lines_.back();
  line.push_back(std::move(cell_));
  cell_ = Cell{};
  width_from_ = 0;
  return line.size();
}

void TabWriter::EndEscape() {
  CountWidth();
  cell_.width -= 2;  // the two escape bytes take no room
  in_escape_ = false;
}

Error TabWriter::Write(std::string_view data) {
  size_t start = 0;
  for (size_t i = 0; i < data.size(); i++) {
    char c = data[i];
    if (in_escape_) {
      if (c == kEscape) {
        AppendText(data.substr(start, i + 1 - start));
        start = i + 1;
        EndEscape();
      }
      continue;
    }
    if (c == '\t' || c == '\v' || c == '\n' || c == '\f') {
      AppendText(data.substr(start, i - start));
      CountWidth();
      start = i + 1;
      size_t cells = EndCell();
      if (c == '\n' || c == '\f') {
        lines_.emplace_back();
        if (c == '\f' || cells == 1) {
          if (Error e = FlushBuffered()) return e;
        }
      }
    } else if (c == kEscape) {
      AppendText(data.substr(start, i - start));
      CountWidth();
      start = i;  // the escape byte stays in the text
      in_escape_ = true;
    }
  }
  AppendText(data.substr(start));
  return {};
}

Error TabWriter::Flush() { return FlushBuffered(); }

Error TabWriter::FlushBuffered() {
  if (!cell_.text.empty()) {
    if (in_escape_) EndEscape();
    EndCell();
  }
  std::string out;
  Format(out, 0, lines_.size());
  lines_ = {Line{}};
  widths_.clear();
  if (out.empty()) return {};
  return out_.Write(out);
}

// Finds the column blocks of column widths_.size() among lines [line0, line1),
// fixes each block's width and formats the columns to its right within it.
void TabWriter::Format(std::string& out, size_t line0, size_t line1) {
  size_t column = widths_.size();
  for (size_t row = line0; row < line1; row++) {
    // A line's last cell is not tab-terminated and belongs to no column.
    if (column + 1 >= lines_[row].size()) continue;

    WriteLines(out, line0, row);
    line0 = row;

    size_t width = 0;
    for (; row < line1 && column + 1 < lines_[row].size(); row++) {
      width = std::max(width, lines_[row][column].width + kPadding);
    }

    widths_.push_back(width);
    Format(out, line0, row);
    widths_.pop_back();
    line0 = row;
  }
  WriteLines(out, line0, line1);
}

void TabWriter::WriteLines(std::string& out, size_t line0, size_t line1) {
  for (size_t i = line0; i < line1; i++) {
    const Line& line = lines_[i];
    for (size_t j = 0; j < line.size(); j++) {
      out += line[j].text;
      if (j < widths_.size()) out.append(widths_[j] - line[j].width, ' ');
    }
    // The last line is the one still being written: it has no line break yet.
    if (i + 1 < lines_.size()) out.push_back('\n');
  }
}

}  // namespace quelmo::lib
