#include "lib/url.h"

#include <gtest/gtest.h>

namespace quelmo::lib {
namespace {

TEST(URLPasswordTest, PasswordsAreNeitherShownNorKept) {
  struct Case {
    const char* in;
    const char* redacted;
    const char* kept;
  };
  const Case cases[] = {
      {"http://user:pass@host", "http://user:<redacted>@host", "http://user@host"},
      {"Post \"https://u:p@a@h:8/api?x\": refused",
       "Post \"https://u:<redacted>@h:8/api?x\": refused", "Post \"https://u@h:8/api?x\": refused"},
      {"https://user@host/x", "https://user@host/x", "https://user@host/x"},
      {"https://host:443/a@b", "https://host:443/a@b", "https://host:443/a@b"},
      {"a http://x:y@h and https://z:w@k", "a http://x:<redacted>@h and https://z:<redacted>@k",
       "a http://x@h and https://z@k"},
      {"no url here", "no url here", "no url here"},
      // Without a scheme, as a relative reference.
      {"//alice:s3cret@control.example.com", "//alice:<redacted>@control.example.com",
       "//alice@control.example.com"},
      {"parse \"//a:b@h\": x", "parse \"//a:<redacted>@h\": x", "parse \"//a@h\": x"},
      {"https://o'neil:pw@h/x", "https://o'neil:<redacted>@h/x", "https://o'neil@h/x"},
      // A password no valid URL holds (white space, "<") still ends at its "@",
      // quoted by a parse error or not.
      {"http://bob:Secr3t Passw0rd@127.0.0.1:1/", "http://bob:<redacted>@127.0.0.1:1/",
       "http://bob@127.0.0.1:1/"},
      {R"(invalid server URL "http://bob:a b@h": parse "http://bob:a b@h": bad)",
       R"(invalid server URL "http://bob:<redacted>@h": parse "http://bob:<redacted>@h": bad)",
       R"(invalid server URL "http://bob@h": parse "http://bob@h": bad)"},
      {"to http://bob:a b@h:1: run `login --url=http://bob:a b@h:1 --user=bob`",
       "to http://bob:<redacted>@h:1: run `login --url=http://bob:<redacted>@h:1 --user=bob`",
       "to http://bob@h:1: run `login --url=http://bob@h:1 --user=bob`"},
      {"//bob:a\tb <c>@d@h x", "//bob:<redacted>@h x", "//bob@h x"},
      // What only looks like one: a port, an IPv6 address, no host after the
      // "@", or an address after the URL has ended.
      {"https://h:8443 as alice@example.com", "https://h:8443 as alice@example.com",
       "https://h:8443 as alice@example.com"},
      {"https://h: mail alice@example.com", "https://h: mail alice@example.com",
       "https://h: mail alice@example.com"},
      {"https://[::1]:x for alice@example.com", "https://[::1]:x for alice@example.com",
       "https://[::1]:x for alice@example.com"},
      {"http://h:x y@ z", "http://h:x y@ z", "http://h:x y@ z"},
      {"http://h:x y/ alice@example.com", "http://h:x y/ alice@example.com",
       "http://h:x y/ alice@example.com"},
      {"http://h:x \"y\" alice@example.com", "http://h:x \"y\" alice@example.com",
       "http://h:x \"y\" alice@example.com"},
      {"http://h:x y\nalice@example.com", "http://h:x y\nalice@example.com",
       "http://h:x y\nalice@example.com"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RedactURLPasswords(c.in), c.redacted) << c.in;
    EXPECT_EQ(WithoutPassword(c.in), c.kept) << c.in;
  }
}

TEST(ParseURLTest, Parts) {
  auto [u, err] = ParseURL("HTTPS://user:pw@Example.com:8443/a%20b/c?x=1&y=%zz#frag%21");
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(u.Scheme, "https");
  EXPECT_EQ(u.User, "user:pw");
  EXPECT_EQ(u.Host, "Example.com:8443");
  EXPECT_EQ(u.Path, "/a b/c");
  EXPECT_EQ(u.RawQuery, "x=1&y=%zz");  // the query is not checked
  EXPECT_EQ(u.Fragment, "frag!");

  for (const char* ok : {"https://[::1]:443/", "https://example.com:", "http://h/%41",
                         "https://例子.example/", "https://a.b//"}) {
    EXPECT_TRUE(ParseURL(ok).err.ok()) << ok << ": " << ParseURL(ok).err.message();
  }
}

TEST(ParseURLTest, ErrorsQuoteTheURLAndNameTheFault) {
  struct Case {
    const char* raw;
    const char* want;
  } cases[] = {
      {"https://a b", R"(parse "https://a b": invalid character " " in host name)"},
      {"https://h:x1/", R"(parse "https://h:x1/": invalid port ":x1" after host)"},
      {"https://[::1/", R"(parse "https://[::1/": missing ']' in host)"},
      {"https://[::1]x/", R"(parse "https://[::1]x/": invalid port "x" after host)"},
      {"https://h/%zz", R"(parse "https://h/%zz": invalid URL escape "%zz")"},
      {"https://h/%4", R"(parse "https://h/%4": invalid URL escape "%4")"},
      {"https://h%41/", R"(parse "https://h%41/": invalid URL escape "%41")"},
      {"https://h/\x01", "parse \"https://h/\\x01\": net/url: invalid control character in URL"},
      {"https://a{b}@h/", R"(parse "https://a{b}@h/": net/url: invalid userinfo)"},
      {"://h", R"(parse "://h": missing protocol scheme)"},
      {"a:b/c", nullptr},
  };
  for (const Case& c : cases) {
    Error err = ParseURL(c.raw).err;
    if (c.want == nullptr) {
      EXPECT_TRUE(err.ok()) << c.raw;  // a scheme "a" with an opaque rest
    } else {
      EXPECT_EQ(err.message(), c.want) << c.raw;
    }
  }
}

TEST(URLTest, Hostname) {
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://user@host:443/path", "host"},
      {"https://[fd7a::1]:8443/", "fd7a::1"},
      {"https://[::1]/", "::1"},
      {"http://example.com", "example.com"},
      {"https://a.b:/x", "a.b"},
  };
  for (const Case& c : cases) {
    auto [u, err] = ParseURL(c.url);
    ASSERT_TRUE(err.ok()) << c.url;
    EXPECT_EQ(u.Hostname(), c.host) << c.url;
  }
}

TEST(URLTest, QueryEscape) {
  EXPECT_EQ(QueryEscape("a-z_A.Z~09"), "a-z_A.Z~09");
  EXPECT_EQ(QueryEscape("文字 1.txt&x=/"), "%E6%96%87%E5%AD%97+1.txt%26x%3D%2F");
  EXPECT_EQ(QueryEscape(std::string("\0\xff", 2)), "%00%FF");
}

}  // namespace
}  // namespace quelmo::lib
