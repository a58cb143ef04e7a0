/*
 * Checks that FillFreeFile chooses its name only when the copy is whole: a reader creates
 * competing files mid-copy, and the test checks the name ours got, that theirs keep their text and
 * that no temporary is left.
 */
#include "filedrop/free_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace quelmo::filedrop {
namespace {

// Hands out its text once, after writing `taken` into the directory: names
// another program takes while the copy is still running.
class TakingReader : public lib::Reader {
 public:
  TakingReader(const testing::TempDir& dir, std::vector<std::string> taken)
      : dir_(dir), taken_(std::move(taken)) {}
  lib::ReadResult Read(char* buf, size_t size) override {
    // From the second call on no bytes come, ending the copy.
    if (done_) return {0, true, {}};
    // Written after CreateFreeFile found r.txt free, so the race hits naming, not creation.
    for (const std::string& name : taken_) testing::WriteText(dir_.Join(name), "theirs");
    done_ = true;
    const std::string text = "ours";
    text.copy(buf, std::min(size, text.size()));
    return {std::min(size, text.size()), false, {}};
  }

 private:
  const testing::TempDir& dir_;
  std::vector<std::string> taken_;
  bool done_ = false;
};

TEST(FillFreeFile, NamesTakenDuringTheCopy) {
  struct Case {
    std::string label;
    std::vector<std::string> taken;
    std::string want_name;  // "" when the fill must fail
  };
  const Case cases[] = {
      {"nothing taken", {}, "r.txt"},
      {"first name taken", {"r.txt"}, "r (2).txt"},
      {"every name taken", {"r.txt", "r (2).txt"}, ""},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    // Two candidates: only r.txt and r (2).txt may be used.
    lib::Result<std::optional<FreeFile>> f = CreateFreeFile(dir.path(), "r.txt", 2, 0644);
    ASSERT_FALSE(f.err) << c.label << ": " << f.err.message();
    ASSERT_TRUE(f.value) << c.label;
    TakingReader src(dir, c.taken);
    const lib::Error no_free_name = lib::Error::New("no free name");
    // No expected size, so size_mismatch is never called; no flush is needed without a crash.
    lib::Result<std::string> path = FillFreeFile(*f.value, src,
                                                 {.expected_size = std::nullopt,
                                                  .size_mismatch = {},
                                                  .no_free_name = no_free_name,
                                                  .flush = false});

    // Exactly theirs plus ours on success; a leftover temporary would be an extra entry.
    std::set<std::string> want(c.taken.begin(), c.taken.end());
    if (c.want_name.empty()) {
      // With both taken, each placing fails as existing, so the error is no_free_name itself.
      EXPECT_EQ(path.err.message(), "no free name") << c.label;
    } else {
      ASSERT_FALSE(path.err) << c.label << ": " << path.err.message();
      EXPECT_EQ(path.value, dir.Join(c.want_name)) << c.label;
      EXPECT_EQ(testing::ReadText(path.value), "ours") << c.label;
      want.insert(c.want_name);
    }
    // Theirs untouched, and nothing of ours left under another name.
    EXPECT_EQ(testing::Entries(dir.path()), want) << c.label;
    for (const std::string& name : c.taken) EXPECT_EQ(testing::ReadText(dir.Join(name)), "theirs");
  }
}

}  // namespace
}  // namespace quelmo::filedrop
