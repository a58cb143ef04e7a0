/*
 * Exercises the email command against two FakeControl servers. control_, from the fixture, holds
 * the session stored in dir_, and home_ is set as the default control URL. Email() calls RunEmail
 * directly and skips flag parsing, while Run() goes through the whole command. Each server logs
 * the requests it receives, so a test can tell which server a call reached and which Authorization
 * header it carried. Request() writes each request JSON to the same path under root_, overwriting
 * the previous one.
 */
#include "cli/email.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "cli/account_commands_test_fixture.h"

namespace quelmo::cli {
namespace {

using ::testing::HasSubstr;
using testing::Json;

// A printf format: %s takes the default control URL.
constexpr char kPage[] =
    "邮箱管理：%s/admin#account\n"
    "修改须验证旧邮箱，再验证新邮箱；首次绑定只需验证新邮箱。\n";

// The default server is a second stand-in: requests that must not follow the
// stored session are told apart by where they arrive.
class EmailTest : public AccountCommandsTest {
 protected:
  // home_ gets the same accounts as the fixture's server. bob has a two-step code, so logging in
  // as bob needs kMemberCode.
  void SetUp() override {
    AccountCommandsTest::SetUp();
    ASSERT_TRUE(home_.Start().ok());
    home_.state().AddAccount("alice", kAdminPassword, /*admin=*/true);
    home_.state().AddAccount("bob", kMemberPassword, /*admin=*/false, kMemberCode);
  }

  std::string Request(const Json& request) {
    const std::string path = root_ + "/request.json";
    std::ofstream(path, std::ios::binary) << request.dump();
    return path;
  }

  Outcome Email(const std::string& request, const std::string& dir,
                const std::vector<std::string>& args = {}) {
    EmailOptions o;
    o.request = request;
    o.state_dir = dir;
    o.default_control_url = home_.url();
    lib::StringReader in("");
    lib::StringWriter out;
    lib::StringWriter err;
    Env e(in, out, err);
    lib::Error failure = RunEmail(e, lib::Context::Background(), o, args);
    // On failure the error's message takes the place of the error stream, and the status is 1.
    return Record({failure ? 1 : 0, out.str(), failure ? failure.message() : err.str()});
  }

  testing::FakeControl home_;
};

TEST_F(EmailTest, ThePageOfTheDefaultServer) {
  // Through the whole command: positional arguments are ignored.
  Outcome o = Run({"email", "x", "--statedir=" + dir_});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, lib::Sprintf(kPage, buildinfo::kDefaultControlURL));
  EXPECT_TRUE(control_.log().All().empty());
}

TEST_F(EmailTest, OpenStartsTheURLHandlerAndPassesItsFailureOn) {
  {
    FakeURLHandler handler(root_);
    Outcome o = Run({"email", "--open"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(handler.Opened(),
              "1\n" + std::string(buildinfo::kDefaultControlURL) + "/admin#account\n");
  }
  FakeURLHandler failing(root_, 3);
  Outcome o = Run({"email", "--open"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, lib::Sprintf(kPage, buildinfo::kDefaultControlURL));
  EXPECT_EQ(o.err, "quelmo: xdg-open: exit status 3\n");
}

TEST_F(EmailTest, RequestFilesThatAreRefused) {
  const std::string valid = R"({"operation":"profile"})";
  std::ofstream(root_ + "/target", std::ios::binary) << valid;
  ASSERT_EQ(symlink((root_ + "/target").c_str(), (root_ + "/link").c_str()), 0);
  ASSERT_EQ(mkdir((root_ + "/dir").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((root_ + "/fifo").c_str(), 0600), 0);
  // kMaxEmailRequest is 64 * 1024 = 65536 bytes, so 70000 is well over the limit and 65537 is one
  // byte over. /dev/null is a device, not a regular file. Only the missing file keeps its system
  // error text, since RunEmail maps only not-regular and too-large errors to the generic message.
  std::ofstream(root_ + "/big", std::ios::binary)
      << valid << std::string(70000 - valid.size(), ' ');
  std::ofstream(root_ + "/one-over", std::ios::binary)
      << valid << std::string(65537 - valid.size(), ' ');
  std::ofstream(root_ + "/not-json", std::ios::binary) << "operation=profile";

  struct Case {
    std::string path;
    std::string err;
  } cases[] = {
      {root_ + "/link", "邮箱请求文件无效"},
      {root_ + "/dir", "邮箱请求文件无效"},
      {root_ + "/fifo", "邮箱请求文件无效"},
      {"/dev/null", "邮箱请求文件无效"},
      {root_ + "/big", "邮箱请求文件无效"},
      {root_ + "/one-over", "邮箱请求文件无效"},
      {root_ + "/not-json", "邮箱请求格式无效"},
      {root_ + "/missing", "open " + root_ + "/missing: no such file or directory"},
  };
  for (const Case& c : cases) {
    Outcome o = Email(c.path, dir_);
    EXPECT_EQ(o.status, 1) << c.path;
    EXPECT_EQ(o.err, c.err) << c.path;
    EXPECT_EQ(o.out, "") << c.path;
  }
  EXPECT_TRUE(control_.log().All().empty());
  EXPECT_TRUE(home_.log().All().empty());

  // Exactly the largest size is read.
  std::ofstream(root_ + "/largest", std::ios::binary)
      << valid << std::string(65536 - valid.size(), ' ');
  // A file of exactly 65536 bytes is accepted, and its profile operation succeeds through the
  // stored session.
  EXPECT_EQ(Email(root_ + "/largest", dir_).status, 0);
}

TEST_F(EmailTest, WhichServerAndTokenAreUsed) {
  const std::string home_token = SignIn(home_, "alice", kAdminPassword);
  // The truncated JSON makes LoadSession fail, so the default server and an empty token are used,
  // and the request is refused without any call.
  mkdir((root_ + "/corrupt").c_str(), 0700);
  std::ofstream(root_ + "/corrupt/session.json") << "{";

  struct Case {
    const char* name;
    Json request;
    std::string dir;
    testing::FakeControl* server;  // where the request goes; none for a refusal
    std::string token;
  } cases[] = {
      {"stored session", {{"operation", "profile"}}, dir_, &control_, token_},
      {"own token", {{"operation", "profile"}, {"token", home_token}}, dir_, &home_, home_token},
      {"own token, no session",
       {{"operation", "profile"}, {"token", home_token}},
       root_ + "/nowhere",
       &home_,
       home_token},
      {"no session", {{"operation", "send"}}, root_ + "/nowhere", nullptr, ""},
      {"unreadable session", {{"operation", "send"}}, root_ + "/corrupt", nullptr, ""},
  };
  for (const Case& c : cases) {
    control_.log().Clear();
    home_.log().Clear();
    Outcome o = Email(Request(c.request), c.dir);
    if (c.server == nullptr) {
      EXPECT_EQ(o.err, "SESSION_REQUIRED: 请先验证账号身份，再管理邮箱；设备连接不受影响")
          << c.name;
      EXPECT_TRUE(control_.log().All().empty()) << c.name;
      EXPECT_TRUE(home_.log().All().empty()) << c.name;
      continue;
    }
    EXPECT_EQ(o.status, 0) << c.name << ": " << o.err;
    EXPECT_THAT(o.out, HasSubstr("\"username\": \"alice\"")) << c.name;
    // The server not chosen for the case must have received nothing at all.
    testing::FakeControl* other = c.server == &control_ ? &home_ : &control_;
    EXPECT_TRUE(other->log().All().empty()) << c.name;
    // profile reaches the server as /api/me. Its Authorization header shows which token was
    // picked.
    auto sent = c.server->log().ForPath("/api/me");
    ASSERT_EQ(sent.size(), 1u) << c.name;
    EXPECT_EQ(sent[0].Header("Authorization"), "Bearer " + c.token) << c.name;
  }
}

TEST_F(EmailTest, LoginHandsOutATemporarySessionAndStoresNothing) {
  const std::string empty = root_ + "/empty";
  struct Case {
    std::string dir;
    std::string session_before;
  } dirs[] = {{dir_, SessionFile(dir_)}, {empty, "absent"}};
  // The directory that holds a session and the empty one must both come out unchanged, since login
  // never stores what it gets.
  for (const Case& d : dirs) {
    home_.log().Clear();
    // The data keys differ in case from EmailLogin's names ("USERNAME", "password"), yet the body
    // sent to the server carries bob's values, so the test relies on decoding that ignores key
    // case.
    Outcome o = Email(
        Request({{"operation", "login"},
                 {"data",
                  {{"USERNAME", "bob"}, {"password", kMemberPassword}, {"Code", kMemberCode}}}}),
        d.dir);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(SessionFile(d.dir), d.session_before);
    EXPECT_TRUE(control_.log().All().empty());
    auto sent = home_.log().ForPath("/api/login");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Json::parse(sent[0].body), Json({{"username", "bob"},
                                               {"password", kMemberPassword},
                                               {"label", "Quelmo 邮箱安全弹窗"},
                                               {"code", kMemberCode}}));
    // Login sends no Authorization header, even when dir_ holds a stored session.
    EXPECT_EQ(sent[0].Header("Authorization"), "");

    // The one token that is printed: the app's own, and it works.
    const Json printed = Json::parse(o.out);
    const std::string token = printed.at("token");
    outputs_.erase(outputs_.find(token), token.size());
    EXPECT_TRUE(home_.state().TokenWorks(token));
    EXPECT_EQ(printed.at("temporarySession"), true);
    EXPECT_EQ(printed.at("account").at("username"), "bob");
    // The keys come out in the order EmailLoginResult::Fields lists them, with two-space
    // indentation.
    EXPECT_EQ(o.out.substr(0, 15), "{\n  \"account\": ");
    EXPECT_NE(o.out.find("\n  \"temporarySession\": true,\n  \"token\": \""), std::string::npos);
  }
}

// With no "data" key, or with a string where an object belongs, decoding fails before any call.
// The other two rows carry the accounts client's own errors through unchanged. control_ is never
// contacted, because login always goes to the default server.
TEST_F(EmailTest, LoginFailures) {
  struct Case {
    Json data;
    std::string err;
  } cases[] = {
      {nullptr, "登录请求格式无效"},
      {"bob", "登录请求格式无效"},
      {{{"username", "bob"}, {"password", kMemberPassword}},
       "accounts: two-step verification code required"},
      {{{"username", "bob"}, {"password", "wrong"}}, "accounts: invalid username or password"},
  };
  for (const Case& c : cases) {
    Json request = {{"operation", "login"}};
    if (!c.data.is_null()) request["data"] = c.data;
    Outcome o = Email(Request(request), dir_);
    EXPECT_EQ(o.status, 1) << c.data.dump();
    EXPECT_EQ(o.err, c.err) << c.data.dump();
    EXPECT_EQ(o.out, "");
  }
  EXPECT_TRUE(control_.log().All().empty());
}

TEST_F(EmailTest, LogoutEndsTheGivenSessionAndLeavesTheFileAlone) {
  const std::string temporary = SignIn(home_, "alice", kAdminPassword);
  // A token in the request ends only that session on home_; the stored token on control_ keeps
  // working.
  Outcome o = Email(Request({{"operation", "logout"}, {"token", temporary}}), dir_);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "{\n  \"loggedOut\": true\n}\n");
  EXPECT_FALSE(home_.state().TokenWorks(temporary));
  EXPECT_TRUE(control_.state().TokenWorks(token_));

  // Without a token of its own it ends the stored one on the server, and the
  // file stays where it is.
  o = Email(Request({{"operation", "logout"}}), dir_);
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_FALSE(control_.state().TokenWorks(token_));

  // Ending the same temporary session a second time fails with the server's expiry error.
  o = Email(Request({{"operation", "logout"}, {"token", temporary}}), dir_);
  EXPECT_EQ(o.err, "accounts: session expired or revoked");
}

// Binding, then changing the address with both codes, through the desktop
// app's requests; each answer is printed as the server sent it.
TEST_F(EmailTest, BindAndChangeTheAddress) {
  auto step = [&](const std::string& operation, const Json& data) {
    Json request = {{"operation", operation}};
    // A null data leaves the "data" key out of the request entirely.
    if (!data.is_null()) request["data"] = data;
    return Email(Request(request), dir_);
  };
  Outcome sent = step("send", {{"email", "alice@example.com"}});
  ASSERT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.out,
            "{\n  \"email\": \"alice@example.com\",\n  \"expiresInSeconds\": 600,\n  \"sent\": "
            "true\n}\n");
  // A wrong code comes back as the server's 400 text, prefixed by the accounts client.
  EXPECT_EQ(step("verify", {{"code", "000000x"}}).err, "accounts: server returned 400: 验证码错误");
  Outcome verified =
      step("verify", {{"code", control_.state().last_email_code("alice@example.com")}});
  ASSERT_EQ(verified.status, 0) << verified.err;
  EXPECT_THAT(verified.out, HasSubstr("\"emailVerified\": true"));

  ASSERT_EQ(step("change-send", {{"email", "new@example.com"}}).status, 0);
  // Confirming the new address before the old one is verified is refused by the server.
  EXPECT_EQ(step("confirm", {{"code", control_.state().last_email_code("new@example.com")}}).err,
            "accounts: server returned 400: 请先验证旧邮箱");
  ASSERT_EQ(
      step("verify-old", {{"code", control_.state().last_email_code("alice@example.com")}}).status,
      0);
  Outcome confirmed =
      step("confirm", {{"code", control_.state().last_email_code("new@example.com")}});
  ASSERT_EQ(confirmed.status, 0) << confirmed.err;
  EXPECT_THAT(confirmed.out, HasSubstr("\"email\": \"new@example.com\""));
  EXPECT_EQ(control_.state().accounts()[0].email, "new@example.com");

  ASSERT_EQ(step("change-send", {{"email", "third@example.com"}}).status, 0);
  EXPECT_EQ(step("cancel", nullptr).out, "{\n  \"cancelled\": true\n}\n");

  Outcome profile = step("profile", nullptr);
  EXPECT_EQ(profile.out.substr(0, 16), "{\n  \"account\": {");

  control_.log().Clear();
  // The control_ log stays empty, so the unknown operation is turned down before any request
  // leaves the client.
  EXPECT_EQ(step("frobnicate", nullptr).err, "不支持的邮箱操作");
  EXPECT_TRUE(control_.log().All().empty());
}

}  // namespace
}  // namespace quelmo::cli
