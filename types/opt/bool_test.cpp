/*
 * Checks opt::Bool's three states through String and through JSON encoding and decoding, and its
 * decode rules: null unsets a value, other JSON types fail and leave the value unchanged, and a
 * member that is missing from the object leaves the value as it was.
 */
#include "types/opt/bool.h"

#include <gtest/gtest.h>

#include "lib/json/decode.h"

namespace quelmo::opt {
namespace {

namespace json = lib::json;

struct Flags {
  Bool Online;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Online", s.Online);
  }
};

TEST(OptBool, ThreeStatesInTextAndJSON) {
  struct Case {
    Bool b;
    const char* text;
    const char* json;
  };
  const Case cases[] = {
      {Bool(), "unset", R"({"Online":null})"},
      {Bool::Of(true), "true", R"({"Online":true})"},
      {Bool::Of(false), "false", R"({"Online":false})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.b.String(), c.text);
    Flags f{c.b};
    EXPECT_EQ(json::Marshal(f), c.json);
    // back starts set to the opposite bool, so every decode must overwrite it, and the null case
    // must also unset it.
    Flags back{Bool::Of(!c.b.v)};
    ASSERT_FALSE(json::Unmarshal(c.json, back)) << c.json;
    EXPECT_EQ(back.Online, c.b) << c.json;
  }
}

TEST(OptBool, NullUnsetsAndOtherTypesFail) {
  Bool b = Bool::Of(true);
  ASSERT_FALSE(json::Unmarshal("null", b));
  EXPECT_FALSE(b.set);
  EXPECT_EQ(b.Get(), std::nullopt);

  Flags f{Bool::Of(true)};
  EXPECT_TRUE(json::Unmarshal(R"({"Online":"true"})", f));
  EXPECT_TRUE(json::Unmarshal(R"({"Online":1})", f));
  // Both failed decodes left the earlier true in place.
  EXPECT_EQ(f.Online, Bool::Of(true));
  // A missing member is not a null one.
  ASSERT_FALSE(json::Unmarshal("{}", f));
  EXPECT_EQ(f.Online.Get(), true);
  EXPECT_TRUE(f.Online.EqualBool(true));
  // An unset Bool equals no bool at all, not even the default false.
  EXPECT_FALSE(Bool().EqualBool(false));
}

}  // namespace
}  // namespace quelmo::opt
