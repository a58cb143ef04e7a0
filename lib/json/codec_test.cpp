/*
 * Tests the typed JSON codec end to end. Records that declare `Fields` are written with `Marshal`
 * and read back with `Unmarshal`, `Decode` or `UnmarshalStream`, and each case compares the
 * written text or the error message exactly. `Record` covers one member of each codec kind,
 * `Keeper` keeps unknown members, and `Widths` checks integer ranges per width and sign. Stream
 * cases feed text through `testing::PieceReader` in pieces of several sizes and expect what the
 * whole text gives. Writer cases check indentation, escaping at every position within the scanned
 * blocks, float formatting and delivery to a sink.
 */
#include <gtest/gtest.h>

#include "lib/json/decode.h"
#include "testing/piece_reader.h"

namespace quelmo::lib::json {
namespace {

// A minimal nested record. Its member has no `kOmitEmpty`, so it is always written, as
// `{"Name":""}` when unset.
struct Inner {
  std::string Name;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Name", s.Name);
  }
};

// The JSON name "count" differs in case from the field, so keys such as "COUNT" exercise
// case-insensitive matching. `Ports` has no `kOmitEmpty`, so an unset optional list is written as
// null.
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

// An empty record writes only ID, Ports and Owner: the first two have no `kOmitEmpty`, and a
// record is never judged empty.
TEST(JsonCodec, WritesDeclarationOrderAndOmitsEmpty) {
  Record r;
  EXPECT_EQ(Marshal(r), R"({"ID":"","Ports":null,"Owner":{"Name":""}})");
  r.ID = "a<b";
  r.Count = 3;
  r.Tags = {"x"};
  // A present but empty list is written as [], unlike the absent optional, which is written as
  // null.
  r.Ports = std::vector<int>{};
  // The map is written sorted by key text, so "a" precedes "b".
  r.Scores = {{"b", 2}, {"a", 1}};
  r.Ratio = 0.5;
  r.Extra.text = R"({"z":1,"a":[true,null]})";
  EXPECT_EQ(Marshal(r),
            R"({"ID":"a\u003cb","count":3,"Tags":["x"],"Ports":[],"Scores":{"a":1,"b":2},)"
            R"("Owner":{"Name":""},"Ratio":0.5,"Extra":{"z":1,"a":[true,null]}})");
}

// With these options, nesting is indented two spaces per level, empty [] and {} stay on one line,
// and the raw Extra text is re-indented to match.
TEST(JsonCodec, IndentsNestedValuesAndKeepsEmptyOnesOnOneLine) {
  Record r;
  r.Ports = std::vector<int>{};
  r.Extra.text = R"({"k": [1, {}]})";
  EXPECT_EQ(Marshal(r, {true, "  "}),
            "{\n  \"ID\": \"\",\n  \"Ports\": [],\n  \"Owner\": {\n    \"Name\": \"\"\n  },\n"
            "  \"Extra\": {\n    \"k\": [\n      1,\n      {}\n    ]\n  }\n}");
}

TEST(JsonCodec, ReadsExactThenCaseInsensitiveAndIgnoresUnknown) {
  Record r;
  // Count is preset so it can be seen that the null given under "COUNT" leaves it at 7.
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

// Declaring an `UnknownMembers` field named `Unknown` makes the record keep members it does not
// list; the field itself is not listed in `Fields`.
struct Keeper {
  std::string ID;
  Inner Owner;
  UnknownMembers Unknown;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("ID", s.ID);
    v("Owner", s.Owner);
  }
};

TEST(JsonCodec, KeptUnknownMembersAreWrittenBackAfterTheListedOnes) {
  struct Case {
    const char* name;
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"scalars, objects and arrays in document order",
       R"({"New":1.5,"ID":"a","Obj":{"z":[1,{"y":null}],"a":"t"},"Owner":{"Name":"o","X":1},"Arr":[]})",
       // The nested record does not keep its own unknown members.
       R"({"ID":"a","Owner":{"Name":"o"},"New":1.5,"Obj":{"a":"t","z":[1,{"y":null}]},"Arr":[]})"},
      {"a case-insensitive match is a listed member, not an unknown one",
       R"({"id":"a","ID":"b","iD":"c"})", R"({"ID":"b","Owner":{"Name":""}})"},
      {"a repeated unknown member keeps its first place and its last value",
       R"({"N":1,"M":null,"N":{"v":2}})", R"({"ID":"","Owner":{"Name":""},"N":{"v":2},"M":null})"},
      {"nothing unknown", R"({"ID":"x"})", R"({"ID":"x","Owner":{"Name":""}})"},
  };
  // Each case starts from a fresh `Keeper` so no kept member leaks between cases. Kept objects
  // come back with their members sorted by name, because they are stored as a `Value`.
  for (const Case& c : cases) {
    Keeper k;
    Error e = Unmarshal(c.in, k);
    ASSERT_FALSE(e) << c.name << ": " << e.message();
    EXPECT_EQ(Marshal(k), c.want) << c.name;
  }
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
      {R"(5)", "json: cannot unmarshal number into a value of type object"},
      {R"({"Owner":{"Name":5}})",
       "Owner: Name: json: cannot unmarshal number into a value of type string"},
      {R"({"Owner":[]})", "Owner: json: cannot unmarshal array into a value of type object"},
      {R"({"Backup":"b"})", "Backup: json: cannot unmarshal string into a value of type object"},
      {R"({"Tags":{}})", "Tags: json: cannot unmarshal object into a value of type array"},
      {R"({"Tags":["a",1]})", "Tags: json: cannot unmarshal number into a value of type string"},
      {R"({"Ports":[1,[2]]})", "Ports: json: cannot unmarshal array into a value of type integer"},
      {R"({"Scores":[]})", "Scores: json: cannot unmarshal array into a value of type object"},
      {R"({"Scores":{"a":1,"b":"2"}})",
       "Scores: json: cannot unmarshal string into a value of type integer"},
      // The first error in document order; text that is not JSON wins over both.
      {R"({"count":"5","ID":5})",
       "count: json: cannot unmarshal string into a value of type integer"},
      {R"({"ID":5,"Tags":[} )", "invalid character '}' at offset 16 in JSON input"},
      {R"({"ID":5,"Tags":[)", "unexpected end of JSON input"},
      {"", "unexpected end of JSON input"},
      {"  \n", "unexpected end of JSON input"},
      {R"({"ID":)", "unexpected end of JSON input"},
      {"not json", "invalid character 'o' at offset 1 in JSON input"},
      {"<html>", "invalid character '<' at offset 0 in JSON input"},
      // Numbers beyond what the field (or a double) holds are out of range.
      {R"({"count":-9223372036854775809})",
       "count: json: cannot unmarshal number -9.223372036854776e+18 into an integer"},
      {R"({"count":9223372036854775808})",
       "count: json: number 9223372036854775808 overflows an integer"},
      {R"({"Ratio":1e400})", "json: number 1e400 is out of range"},
  };
  // Every case here is expected to fail, so only the message is compared. In the offset-16 case
  // the stray '}' stands at index 16 of the text.
  for (const Case& c : cases) {
    Record r;
    EXPECT_EQ(Unmarshal(c.in, r).message(), c.want) << c.in;
  }
}

// Fields of several widths and signs, so the same JSON number can fit one field and overflow
// another.
struct Widths {
  uint8_t Small = 0;
  int32_t Signed = 0;
  uint64_t Big = 0;
  bool Flag = false;
  double Ratio = 0;
  std::optional<int> Maybe;
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Small", s.Small);
    v("Signed", s.Signed);
    v("Big", s.Big);
    v("Flag", s.Flag);
    v("Ratio", s.Ratio);
    v("Maybe", s.Maybe);
  }
};

// Booleans and whole numbers go straight to fields of their type when they
// fit; what does not fit says so, whatever the field's width and sign.
TEST(JsonCodec, NumbersAndBooleansInFieldsOfEveryWidth) {
  struct Case {
    const char* in;
    const char* want;  // the record written back, or the error
  };
  // The first case round-trips the limit of each width; a float field given 3 is written back as
  // 3.
  const Case cases[] = {
      {R"({"Small":255,"Signed":-2147483648,"Big":18446744073709551615,"Flag":true,"Ratio":3,"Maybe":7})",
       R"({"Small":255,"Signed":-2147483648,"Big":18446744073709551615,"Flag":true,"Ratio":3,"Maybe":7})"},
      {R"({"Small":256})", "Small: json: number 256 overflows an integer"},
      {R"({"Small":-1})", "Small: json: cannot unmarshal number -1 into an unsigned integer"},
      {R"({"Signed":2147483648})", "Signed: json: number 2147483648 overflows an integer"},
      {R"({"Signed":-2147483649})", "Signed: json: number -2147483649 overflows an integer"},
      {R"({"Big":-5})", "Big: json: cannot unmarshal number -5 into an unsigned integer"},
      {R"({"Flag":1})", "Flag: json: cannot unmarshal number into a value of type bool"},
      {R"({"Small":true})", "Small: json: cannot unmarshal bool into a value of type integer"},
      {R"({"Maybe":false})", "Maybe: json: cannot unmarshal bool into a value of type integer"},
  };
  for (const Case& c : cases) {
    Widths w;
    const Error e = Unmarshal(c.in, w);
    // On success the record is written back, so one expected string serves for both outcomes. For
    // example, "Small":256 exceeds the `uint8_t` max of 255 and overflows.
    EXPECT_EQ(e ? e.message() : Marshal(w), c.want) << c.in;
  }
}

TEST(JsonCodec, ReadingRules) {
  struct Case {
    const char* name;
    const char* in;
    std::string want;  // the record read, written back
  };
  // A repeated map key given null leaves 0 there, while a repeated record member is read over the
  // record it already filled, so `{}` keeps Name "a".
  const Case cases[] = {
      {"an exact name wins whatever the order", R"({"ID":"exact","id":"lower","iD":"x"})",
       R"({"ID":"exact","Ports":null,"Owner":{"Name":""}})"},
      {"names differing only in case are read in turn", R"({"id":"a","Id":"b"})",
       R"({"ID":"b","Ports":null,"Owner":{"Name":""}})"},
      {"a repeated record member is read again over the same record",
       R"({"Owner":{"Name":"a"},"Owner":{}})", R"({"ID":"","Ports":null,"Owner":{"Name":"a"}})"},
      {"a repeated map key replaces the earlier value", R"({"Scores":{"a":1,"a":null,"b":2}})",
       R"({"ID":"","Ports":null,"Scores":{"a":0,"b":2},"Owner":{"Name":""}})"},
      {"a list replaces the list there was and null elements stay zero",
       R"({"Ports":[1,2,3],"Ports":[null,4]})", R"({"ID":"","Ports":[0,4],"Owner":{"Name":""}})"},
      {"unknown members are skipped whatever they hold",
       R"({"nope":{"a":[1,{"ID":"no"}],"b":"c"},"ID":"yes","more":[[]]})",
       R"({"ID":"yes","Ports":null,"Owner":{"Name":""}})"},
      {"raw members keep objects, arrays and scalars", R"({"Extra":[1,{"b":true}]})",
       R"({"ID":"","Ports":null,"Owner":{"Name":""},"Extra":[1,{"b":true}]})"},
      {"a raw scalar", R"({"Extra":"x"})",
       R"({"ID":"","Ports":null,"Owner":{"Name":""},"Extra":"x"})"},
  };
  for (const Case& c : cases) {
    Record r;
    Error e = Unmarshal(c.in, r);
    ASSERT_FALSE(e) << c.name << ": " << e.message();
    EXPECT_EQ(Marshal(r), c.want) << c.name;
    // A parsed document reads the same, its members taken in name order.
    Value doc;
    ASSERT_FALSE(Parse(c.in, doc)) << c.name;
    Record from_doc;
    // Only the absence of an error is checked for the parsed document, not that it gives the same
    // record.
    ASSERT_FALSE(Decode(doc, from_doc)) << c.name;
  }
}

TEST(JsonCodec, DecodingADocumentGivesTheSameErrors) {
  Value doc;
  ASSERT_FALSE(Parse(R"({"Owner":{"Name":[1]},"Tags":[true]})", doc));
  Record r;
  // Members are taken in name order: Owner comes before Tags.
  EXPECT_EQ(Decode(doc, r).message(),
            "Owner: Name: json: cannot unmarshal array into a value of type string");
  // A value that is not an object at the top level is refused before any member is read.
  EXPECT_EQ(Decode(Value(5), r).message(),
            "json: cannot unmarshal number into a value of type object");
}

// Text read as it arrives decodes to the same record, or fails with the same
// error, as the whole text, wherever the pieces break it.
TEST(JsonCodec, StreamsReadLikeWholeTexts) {
  // Twenty thousand tags make a text over 100000 bytes. An 'x' inserted at 70000 breaks it
  // mid-array, and cutting it at 100000 leaves it unfinished.
  const std::string long_tags = [] {
    std::string t = R"({"ID":"long","Tags":[)";
    for (int i = 0; i < 20000; i++) t += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
    return t + "]}";
  }();
  const std::string texts[] = {
      R"({"ID":"a","count":3,"Owner":{"NAME":"o"},"Ports":[1,2],"Extra":{"k":[true]}})",
      long_tags,
      long_tags.substr(0, 70000) + "x" + long_tags.substr(70000),
      long_tags.substr(0, 100000),
      R"({"ID":5})",
      R"({"ID":"a"} x)",
      "not json",
      "",
      "  \n",
  };
  for (const std::string& text : texts) {
    Record want;
    Error want_err = Unmarshal(text, want);
    // Pieces of 1 and 7 bytes split every token; a 1 MiB piece delivers each text in a single
    // read.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
      testing::PieceReader r(text, piece);
      Record got;
      Error read_err;
      // `read_err` reports the reader's own failure apart from decoding errors; no reader here
      // fails.
      Error err = UnmarshalStream(r, got, read_err);
      const std::string shown = text.substr(0, 60) + " in pieces of " + std::to_string(piece);
      EXPECT_FALSE(read_err) << shown;
      EXPECT_EQ(err.message(), want_err.message()) << shown;
      EXPECT_EQ(Marshal(got), Marshal(want)) << shown;
    }
  }
}

TEST(JsonCodec, AStreamThatFailsIsAReadError) {
  // The text stops mid-array and the reader then fails; the result is the reader's error, not the
  // end-of-input syntax error.
  testing::PieceReader r(R"({"ID":"a","Tags":["x")", 5, Error::New("connection reset"));
  Record got;
  Error read_err;
  Error err = UnmarshalStream(r, got, read_err);
  EXPECT_EQ(read_err.message(), "connection reset");
  EXPECT_EQ(err.message(), "connection reset");
}

// Hostile answers: nesting or a single value too large to hold are refused
// as they arrive, whether the member is read or skipped.
TEST(JsonCodec, DeepNestingAndLongValuesAreRefused) {
  // 600 levels exceed the 500-level limit while 400 stay within it, and `2 << 20` bytes is twice
  // the 1048576-byte value limit.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  const std::string ok_deep = std::string(400, '[') + std::string(400, ']');
  const std::string long_string = std::string(2 << 20, 'a');
  struct Case {
    std::string text;
    std::string want;
  };
  // Record lists no "Unknown" member, so these members are skipped yet still limited; an empty
  // `want` means success.
  const Case cases[] = {
      {R"({"Unknown":)" + deep + "}", "json: nested deeper than 500 levels"},
      {R"({"Extra":)" + deep + "}", "json: nested deeper than 500 levels"},
      {R"({"Unknown":)" + ok_deep + R"(,"ID":"x"})", ""},
      {R"({"Unknown":")" + long_string + R"("})", "json: string longer than 1048576 bytes"},
      {R"({"ID":")" + long_string, "json: string longer than 1048576 bytes"},
      {R"({"count":)" + std::string(2 << 20, '1') + "}", "json: number longer than 1048576 bytes"},
      // Brackets inside strings are text, escaped quotes do not end them.
      {R"({"ID":")" + std::string(600, '[') + R"(\"x"})", ""},
  };
  for (const Case& c : cases) {
    testing::PieceReader r(c.text, 4096);
    Record got;
    Error read_err;
    Error err = UnmarshalStream(r, got, read_err);
    EXPECT_EQ(err.message(), c.want) << c.text.substr(0, 40);
    EXPECT_FALSE(read_err) << c.text.substr(0, 40);
  }
}

// The limits read ahead of the parser as far as the text has arrived; the
// error is the same whether it came whole or byte by byte.
TEST(JsonCodec, AnErrorDoesNotDependOnHowTheTextArrived) {
  // Each text ends unfinished inside deep nesting; the earliest fault in the text decides the
  // error, so "e7e" fails at offset 0 and 1e999 is refused before the deep member is reached.
  const std::string deep(600, '[');
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"e7e" + deep, "invalid character 'e' at offset 0 in JSON input"},
      {R"({"ID":1e999,"Unknown":)" + deep, "json: number 1e999 is out of range"},
      {R"({"Unknown":)" + deep, "json: nested deeper than 500 levels"},
  };
  for (const Case& c : cases) {
    // One-byte pieces and 64 KiB pieces must give the same message.
    for (size_t piece : {size_t{1}, size_t{64 << 10}}) {
      testing::PieceReader r(c.text, piece);
      Record got;
      Error read_err;
      EXPECT_EQ(UnmarshalStream(r, got, read_err).message(), c.want)
          << c.text.substr(0, 24) << " in pieces of " << piece;
    }
  }
}

// Countless tiny items would take many times their text in memory: what is
// kept is counted, what is skipped is not.
TEST(JsonCodec, TextThatWouldTakeTooMuchMemoryIsRefused) {
  // Joins `n` copies of `item` with commas.
  auto many = [](const char* item, int n) {
    std::string t;
    for (int i = 0; i < n; i++) t.append(i ? "," : "").append(item);
    return t;
  };
  const std::string kTooMuch = "json: the text needs more than 40 MiB once decoded";
  struct Case {
    std::string text;
    std::string want;
  };
  // A million empty strings, or two million zeros, are little text but are kept and counted; four
  // million empty objects under the skipped "Unknown" member are not counted; a thousand strings
  // fit.
  const Case cases[] = {
      {R"({"Tags":[)" + many(R"("")", 1 << 20) + "]}", "Tags: " + kTooMuch},
      {R"({"Extra":[)" + many("0", 2 << 20) + "]}", "Extra: " + kTooMuch},
      // Every key read counts, even one read again.
      {R"({"Scores":{)" + many(R"("":0)", 1 << 20) + "}}", "Scores: " + kTooMuch},
      {R"({"Unknown":[)" + many("{}", 4 << 20) + R"(],"ID":"x"})", ""},
      {R"({"Tags":[)" + many(R"("")", 1000) + "]}", ""},
  };
  for (const Case& c : cases) {
    Record got;
    EXPECT_EQ(Unmarshal(c.text, got).message(), c.want) << c.text.substr(0, 30);
  }
}

TEST(JsonWriter, ASinkGetsTheSameTextInPieces) {
  // Three thousand indented records make output long enough to reach the sink in more than one
  // `Write`.
  std::vector<Record> many(3000);
  for (size_t i = 0; i < many.size(); i++) many[i].ID = "record " + std::to_string(i);
  const std::string whole = Marshal(many, {true, "  "});

  class Pieces : public lib::Writer {
   public:
    Error Write(std::string_view data) override {
      text += data;
      writes++;
      return fail ? Error::New("broken pipe") : Error{};
    }
    std::string text;
    int writes = 0;
    bool fail = false;
  };
  Pieces out;
  Writer w({true, "  ", &out});
  Encode(w, many);
  // `Flush` writes what remains, followed by the given text, which is why the expected output ends
  // in a newline.
  ASSERT_FALSE(w.Flush("\n"));
  EXPECT_EQ(out.text, whole + "\n");
  EXPECT_GT(out.writes, 1);

  // The first failure is the result and ends the output.
  Pieces failing;
  failing.fail = true;
  Writer broken({true, "  ", &failing});
  Encode(broken, many);
  EXPECT_EQ(broken.Flush().message(), "broken pipe");
  // After the first failed `Write` nothing more is sent, so the sink sees exactly one call.
  EXPECT_EQ(failing.writes, 1);
}

TEST(JsonWriter, EscapesAndNumbers) {
  struct Case {
    std::string got, want;
  };
  Writer plain({false, ""});
  plain.String("<&> \u2028\u2029 \x01 \"\\ \xff 中");
  // Large floats switch to exponent form at 1e21 and small ones below 1e-6, as the cases either
  // side of each bound show.
  const Case cases[] = {
      {plain.take(), "\"<&> \\u2028\\u2029 \\u0001 \\\"\\\\ \\ufffd 中\""},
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

// Strings are scanned many bytes at a time: what must be escaped is found at
// each place in and across those blocks.
TEST(JsonWriter, EscapesWhereverTheByteStands) {
  struct Special {
    std::string in, html, plain;  // written with and without HTML escaping
  };
  const Special specials[] = {
      {"\"", "\\\"", "\\\""},
      {"\\", "\\\\", "\\\\"},
      {"<", "\\u003c", "<"},
      {">", "\\u003e", ">"},
      {"&", "\\u0026", "&"},
      {"\x01", "\\u0001", "\\u0001"},
      {"\n", "\\n", "\\n"},
      {"\x7F", "\x7F", "\x7F"},
      {"\xC3\xA9", "\xC3\xA9", "\xC3\xA9"},
      {"\xFF", "\\ufffd", "\\ufffd"},
      {"\xE2\x80\xA8", "\\u2028", "\\u2028"},
  };
  // Offsets 0 through 33 put each special byte at every place within several eight-byte blocks and
  // across their boundaries, including multi-byte sequences split over two blocks. The three
  // trailing bytes then leave a tail shorter than a block.
  for (size_t at = 0; at < 34; at++) {
    const std::string before(at, 'a'), after(3, 'b');
    for (const Special& sp : specials) {
      std::string html, plain;
      // The third argument chooses HTML escaping, which changes only '<', '>' and '&'; 0x7F and é
      // pass through in both modes.
      AppendString(html, before + sp.in + after, true);
      AppendString(plain, before + sp.in + after, false);
      EXPECT_EQ(html, "\"" + before + sp.html + after + "\"") << at << " " << sp.in;
      EXPECT_EQ(plain, "\"" + before + sp.plain + after + "\"") << at << " " << sp.in;
    }
  }
}

}  // namespace
}  // namespace quelmo::lib::json
