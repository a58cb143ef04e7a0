/*
 * Checks TabWriter from the outside through a string sink: the layout of tables written whole or
 * in pieces, when buffered lines go out before Flush, that cells passed to WriteRow cannot alter
 * the layout, and that a failing sink's error reaches the caller while the next table starts
 * clean.
 */
#include "lib/tabwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelmo::lib {
namespace {

TEST(TabWriter, Layout) {
  struct Case {
    const char* name;
    std::vector<std::string> writes;
    std::string want;
  };
  const Case cases[] = {
      {"columns take the widest cell plus two",
       {"a\tbb\tc\nccc\td\te\n"},
       "a    bb  c\n"
       "ccc  d   e\n"},
      {"a line without tabs starts a new table",
       {"a\tb\nxx\naaaa\tb\n"},
       "a  b\n"
       "xx\n"
       "aaaa  b\n"},
      {"a shorter row splits the blocks of the columns it lacks",
       {"a\tb\tc\naa\tb\naaa\tbbbb\tc\n"},
       "a    b  c\n"
       "aa   b\n"
       "aaa  bbbb  c\n"},
      {"width counts characters, not bytes",
       {"名称\t地址\na\tb\n"},
       "名称  地址\n"
       "a   b\n"},
      {"a trailing tab pads the cell before it",
       {"a\t\nbbb\t\n"},
       "a    \n"
       "bbb  \n"},
      {"empty cells are padded too", {"\tx\nabc\ty\n"}, "     x\nabc  y\n"},
      {"the last line needs no line break", {"a\tb\nccc\td"}, "a    b\nccc  d"},
      {"a tab-terminated last cell without a line break has no column", {"a\t"}, "a"},
      {"cells and characters may be split across writes",
       {"a\tb", "b\n\xe5\x90", "\x8d\td\n"},
       "a  bb\n"
       "名  d\n"},
      {"vertical tab ends a cell, form feed ends the table",
       {"a\vb\fcc\td\n"},
       "a  b\n"
       "cc  d\n"},
      {"escaped text is one unit and its markers take no room",
       {"\xff"
        "a\tb\xff\tc\nx\ty\n"},
       "\xff"
       "a\tb\xff  c\n"
       "x    y\n"},
      {"nothing written", {}, ""},
  };
  // Each case gets a fresh writer, one Write per string, and a Flush that also sends an
  // unterminated last line.
  for (const Case& c : cases) {
    StringWriter out;
    TabWriter tw(out);
    for (const std::string& w : c.writes) ASSERT_FALSE(tw.Write(w)) << c.name;
    ASSERT_FALSE(tw.Flush()) << c.name;
    EXPECT_EQ(out.str(), c.want) << c.name;
  }
}

TEST(TabWriter, WritesThroughWhenNoLaterLineCanChangeTheLayout) {
  StringWriter out;
  TabWriter tw(out);
  ASSERT_FALSE(tw.Write("a\tb\n"));
  EXPECT_EQ(out.str(), "");  // a later row could still widen the column
  // A line of one cell cannot change any column, so it sends the buffered table and itself at
  // once.
  ASSERT_FALSE(tw.Write("total\nx\ty\n"));
  EXPECT_EQ(out.str(), "a  b\ntotal\n");
  ASSERT_FALSE(tw.Flush());
  EXPECT_EQ(out.str(), "a  b\ntotal\nx  y\n");
}

// Cells from outside cannot change the layout: a tab or line break in one is
// shown escaped, and a 0xff byte is a character, not the start of an escape.
TEST(TabWriter, RowCellsAreTextWhateverTheyHold) {
  StringWriter out;
  TabWriter tw(out);
  // The widest first-column cell, "long name" at 9 characters, makes the column 11, so the escaped
  // a\tb, 4 characters, gets seven spaces and "名", one character, gets ten.
  ASSERT_FALSE(tw.WriteRow({"a\tb", "\xff", "x\ny"}));
  ASSERT_FALSE(tw.Write("long name\tc\td\n"));
  ASSERT_FALSE(tw.WriteRow({"名", "e\x1b[2J", "f"}));
  ASSERT_FALSE(tw.Flush());
  EXPECT_EQ(out.str(),
            "a\\tb       \xff         x\\ny\n"
            "long name  c         d\n"
            "名          e\\x1b[2J  f\n");
}

TEST(TabWriter, ReportsWriteErrorsAndStartsAfresh) {
  class FailingWriter : public Writer {
   public:
    Error Write(std::string_view data) override {
      if (fail) return Error::New("disk full");
      got.append(data);
      return {};
    }
    bool fail = true;
    std::string got;
  };
  FailingWriter out;
  TabWriter tw(out);
  ASSERT_FALSE(tw.Write("lost\tcell\n"));
  Error err = tw.Flush();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "disk full");
  // The first Flush handed over its error and cleared it; this one-cell line flushes again, and
  // the sink, still failing, gives a new error.
  EXPECT_EQ(tw.Write("one line\n").message(), "disk full");

  // Once the sink accepts data, nothing of the lost table remains in the buffer.
  out.fail = false;
  ASSERT_FALSE(tw.Write("a\tb\n"));
  ASSERT_FALSE(tw.Flush());
  EXPECT_EQ(out.got, "a  b\n");
}

}  // namespace
}  // namespace quelmo::lib
