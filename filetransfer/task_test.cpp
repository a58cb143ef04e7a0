/*
 * Checks that a Task survives decoding and re-encoding unchanged, and that ID gives distinct
 * 64-digit lowercase hex strings.
 */
#include "filetransfer/task.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "filetransfer/id.h"
#include "lib/json/decode.h"

namespace quelmo::filetransfer {
namespace {

TEST(Task, RoundTripKeepsOrderZeroCompletionAndEntry) {
  // Keys follow the Fields order and the empty message has no kOmitEmpty, so compact output
  // without HTML escaping can match this text byte for byte, the +08:00 offset included.
  const std::string text =
      R"({"id":"t1","direction":"outgoing","name":"a.txt","peerId":"nPhone","peerName":"phone",)"
      R"("address":"100.64.0.2","size":10,"bytes":5,"prepared":10,"percent":50,"phase":"sending",)"
      R"("label":"发送中","message":"","speedBps":1536.9,"averageBps":1000,"etaSeconds":-1,)"
      R"("elapsedSeconds":2.5,"route":{"kind":"direct","label":"直连","at":"2026-01-02T03:04:05Z"},)"
      R"("routes":[{"kind":"relay","label":"中继","at":"2026-01-02T03:04:00+08:00"}],)"
      R"("policy":{"wifiOnly":false,"limitBps":1024},"resumable":true,"text":false,)"
      R"("created":"2026-01-02T03:04:00Z","updated":"2026-01-02T03:04:05Z",)"
      R"("completed":"0001-01-01T00:00:00Z"})";
  Task t;
  ASSERT_FALSE(lib::json::Unmarshal(text, t));
  EXPECT_EQ(t.ETASeconds, -1);
  EXPECT_EQ(t.Route.Label, "直连");
  // The year-one instant reads as zero and is still written back.
  EXPECT_TRUE(t.Completed.IsZero());
  EXPECT_FALSE(t.Entry.has_value());
  // Omitted sha256 and entry stay out; the zero completion is written.
  EXPECT_EQ(lib::json::Marshal(t, {.escape_html = false, .indent = ""}), text);

  Task with_entry;
  // Only entry is given; the rest keep their defaults.
  ASSERT_FALSE(lib::json::Unmarshal(
      R"({"entry":{"name":"n.txt","size":3,"from":"phone","received":"2026-01-02T03:04:05Z","text":true}})",
      with_entry));
  ASSERT_TRUE(with_entry.Entry.has_value());
  EXPECT_TRUE(with_entry.Entry->Text);
  EXPECT_NE(lib::json::Marshal(with_entry).find(R"("entry":{)"), std::string::npos);
}

TEST(ID, SixtyFourLowercaseHexDigitsEachTimeNew) {
  std::set<std::string> seen;
  // With 256 random bits each, twenty draws repeating would be practically impossible.
  for (int i = 0; i < 20; i++) {
    std::string id = ID();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{64}"))) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
}  // namespace quelmo::filetransfer
