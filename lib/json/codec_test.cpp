#include "lib/json/codec.h"

#include <gtest/gtest.h>

namespace quelmo::lib::json {
namespace {

struct Inner {
  std::string Name;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Name", s.Name);
  }
};

struct Record {
  std::string ID;
  int64_t Count = 0;
  bool Online = false;
  std::vector<std::string> Tags;
  std::optional<std::vector<int>> Ports;
  std::map<std::string, int> Scores;
  Inner Owner;
  std::optional<Inner> Backup;
  double Ratio = 0;
  RawMessage Extra;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("ID", s.ID);
    v("count", s.Count, kOmitEmpty);
    v("Online", s.Online, kOmitEmpty);
    v("Tags", s.Tags, kOmitEmpty);
    v("Ports", s.Ports);
    v("Scores", s.Scores, kOmitEmpty);
    v("Owner", s.Owner, kOmitEmpty);  // records are never empty
    v("Backup", s.Backup, kOmitEmpty);
    v("Ratio", s.Ratio, kOmitEmpty);
    v("Extra", s.Extra, kOmitEmpty);
  }
};

TEST(JsonCodec, WritesDeclarationOrderAndOmitsEmpty) {
  Record r;
  EXPECT_EQ(Marshal(r), R"({"ID":"","Ports":null,"Owner":{"Name":""}})");
  r.ID = "a<b";
  r.Count = 3;
  r.Tags = {"x"};
  r.Ports = std::vector<int>{};
  r.Scores = {{"b", 2}, {"a", 1}};
  r.Ratio = 0.5;
  r.Extra.text = R"({"z":1,"a":[true,null]})";
  EXPECT_EQ(Marshal(r),
            R"({"ID":"a\u003cb","count":3,"Tags":["x"],"Ports":[],"Scores":{"a":1,"b":2},)"
            R"("Owner":{"Name":""},"Ratio":0.5,"Extra":{"z":1,"a":[true,null]}})");
}

TEST(JsonCodec, IndentsLikeGo) {
  Record r;
  r.Ports = std::vector<int>{};
  r.Extra.text = R"({"k": [1, {}]})";
  EXPECT_EQ(Marshal(r, {true, "  "}),
            "{\n  \"ID\": \"\",\n  \"Ports\": [],\n  \"Owner\": {\n    \"Name\": \"\"\n  },\n"
            "  \"Extra\": {\n    \"k\": [\n      1,\n      {}\n    ]\n  }\n}");
}

TEST(JsonCodec, ReadsExactThenCaseInsensitiveAndIgnoresUnknown) {
  Record r;
  r.Count = 7;
  Error e = Unmarshal(R"({"id":"lower","ID":"exact","COUNT":null,"online":true,"nope":{},)"
                      R"("owner":{"NAME":"o"},"Backup":{"Name":"b"},"Ports":[1,2]})",
                      r);
  ASSERT_FALSE(e) << e.message();
  EXPECT_EQ(r.ID, "exact");
  EXPECT_EQ(r.Count, 7);  // null leaves it
  EXPECT_TRUE(r.Online);
  EXPECT_EQ(r.Owner.Name, "o");
  ASSERT_TRUE(r.Backup.has_value());
  EXPECT_EQ(r.Backup->Name, "b");
  EXPECT_EQ(r.Ports, (std::vector<int>{1, 2}));
}

TEST(JsonCodec, WrongTypesAndBadTextAreErrors) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {R"({"ID":5})", "ID: json: cannot unmarshal number into a value of type string"},
      {R"({"count":"5"})", "count: json: cannot unmarshal string into a value of type integer"},
      {R"({"count":1.5})", "count: json: cannot unmarshal number 1.5 into an integer"},
      {R"({"Tags":"x"})", "Tags: json: cannot unmarshal string into a value of type array"},
      {R"([])", "json: cannot unmarshal array into a value of type object"},
      {"", "unexpected end of JSON input"},
      {"  \n", "unexpected end of JSON input"},
      {R"({"ID":)", "unexpected end of JSON input"},
      {"not json", "invalid character 'o' at offset 1 in JSON input"},
      {"<html>", "invalid character '<' at offset 0 in JSON input"},
  };
  for (const Case& c : cases) {
    Record r;
    EXPECT_EQ(Unmarshal(c.in, r).message(), c.want) << c.in;
  }
}

TEST(JsonWriter, EscapesAndNumbers) {
  struct Case {
    std::string got, want;
  };
  Writer plain({false, ""});
  plain.String("<&> \u2028\u2029 \x01 \"\\ \xff 中");
  const Case cases[] = {
      {plain.str(), "\"<&> \\u2028\\u2029 \\u0001 \\\"\\\\ \\ufffd 中\""},
      {FormatFloat(1e21), "1e+21"},
      {FormatFloat(1e20), "100000000000000000000"},
      {FormatFloat(1e-7), "1e-7"},
      {FormatFloat(0.000001), "0.000001"},
      {FormatFloat(-2.5), "-2.5"},
      {FormatFloat(0), "0"},
      {FormatFloat(123456789.125), "123456789.125"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace quelmo::lib::json
