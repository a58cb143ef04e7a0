/*
 * Table test of Decode. A success is compared as the marshalled patch, which leaves out switches
 * the request did not set; a failure is compared as its error message.
 */
#include "clientsettings/decode.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/json/codec.h"

namespace quelmo::clientsettings {
namespace {

TEST(Decode, AcceptsOnlyTheSixSwitchesAsBooleans) {
  struct Case {
    std::string in;
    const char* want;  // the patch as JSON, or the error
  };
  // The 17-byte object padded with spaces to exactly 4096 bytes, the largest accepted; the next
  // case adds one byte.
  const std::string big = R"({"allowLAN":true})" + std::string(4096 - 17, ' ');
  const Case cases[] = {
      {R"({"allowLAN": true, "autoInstall": false})", R"({"allowLAN":true,"autoInstall":false})"},
      {R"({"allowIncoming":false,"acceptDNS":true,"acceptRoutes":true,"allowLAN":false,)"
       R"("allowRemoteUpdate":true,"autoInstall":true})",
       R"({"allowIncoming":false,"acceptDNS":true,"acceptRoutes":true,"allowLAN":false,)"
       R"("allowRemoteUpdate":true,"autoInstall":true})"},
      {" {} \n", "{}"},
      {big, R"({"allowLAN":true})"},
      {big + " ", "设置内容过大"},
      {"null", "设置必须是 JSON 对象"},
      {R"({"AllowLAN":true})", "不支持的设置项：AllowLAN"},
      {R"({"allowLAN":true,"ShieldsUp":true})", "不支持的设置项：ShieldsUp"},
      {R"({"allowLAN":"true"})", "设置值必须为开关"},
      {R"({"allowLAN":null})", "设置值必须为开关"},
      {R"({"allowLAN":1})", "设置值必须为开关"},
      {R"({"allowLAN":{}})", "设置值必须为开关"},
      {R"({"allowLAN":[true]})", "设置值必须为开关"},
      {R"({"allowLAN":true,"allowLAN":false})", "重复的设置项：allowLAN"},
      {"[]", "json: cannot unmarshal array into a value of type object"},
      {"true", "json: cannot unmarshal bool into a value of type object"},
      {"", "unexpected end of JSON input"},
      {R"({"allowLAN":true})"
       " {}",
       "invalid character '{' at offset 18 in JSON input"},
      // A syntax error anywhere wins over a refused member before it.
      {R"({"nope":1,)", "unexpected end of JSON input"},
  };
  for (const Case& c : cases) {
    auto [patch, err] = Decode(c.in);
    // An empty patch marshals as "{}" because every field is omitted when unset.
    EXPECT_EQ(err ? err.message() : lib::json::Marshal(patch), c.want) << c.in;
  }
}

}  // namespace
}  // namespace quelmo::clientsettings
