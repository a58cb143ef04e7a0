#include "control/accounts/accounts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "lib/http/default_client.h"
#include "testing/fake_control.h"

namespace quelmo::accounts {
namespace {

using testing::ControlFault;
using testing::FakeControl;
using ::testing::HasSubstr;
using testing::Json;

TEST(NewTest, NormalisesTheServerURL) {
  struct Case {
    std::string raw;
    std::string want;
  } cases[] = {
      {"control.example.com//", "https://control.example.com"},
      {"  https://control.example.com/  ", "https://control.example.com"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"https://control.example.com/prefix/", "https://control.example.com/prefix"},
      // A scheme counts in any case and is sent in lower case.
      {"HTTP://x", "http://x"},
      {"Https://x/", "https://x"},
  };
  for (const Case& c : cases) {
    auto [client, err] = New(c.raw);
    ASSERT_TRUE(err.ok()) << c.raw << ": " << err.message();
    EXPECT_EQ(client.BaseURL, c.want) << c.raw;
    EXPECT_EQ(client.Token, "");
  }
}

TEST(NewTest, ActsAsTheTrimmedTokenOnlyWhenThereIsOne) {
  auto [acting, err] = New("http://127.0.0.1:9", "  tok\n");
  ASSERT_TRUE(err.ok());
  EXPECT_EQ(acting.Token, "tok");
  EXPECT_EQ(New("http://127.0.0.1:9", " \t").value.Token, "");
  EXPECT_EQ(New("  ", "tok").err.message(), "accounts: no server URL");
}

TEST(NewTest, RefusesEmptyAndInvalidURLs) {
  EXPECT_EQ(New(" \t\n").err.message(), "accounts: no server URL");
  EXPECT_EQ(New(" a b ").err.message(),
            "accounts: invalid server URL \" a b \": parse \"https://a b\": invalid character "
            "\" \" in host name");
  EXPECT_EQ(New("host:port").err.message(),
            "accounts: invalid server URL \"host:port\": parse \"https://host:port\": invalid "
            "port \":port\" after host");
}

TEST(APIErrorTest, Text) {
  for (int status : {401, 403, 409, 429}) {
    EXPECT_EQ((APIError{status, "nope", false, ""}.Error()), "accounts: nope") << status;
  }
  EXPECT_EQ((APIError{500, "boom", false, ""}.Error()), "accounts: server returned 500: boom");
  EXPECT_EQ((APIError{204, "", false, ""}.Error()), "accounts: server returned 204: ");
}

class AccountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start().ok());
    auto [c, err] = New(server_.url());
    ASSERT_TRUE(err.ok());
    client_ = c;
  }

  // The bodies the server received on a path, as JSON.
  std::vector<Json> Bodies(const std::string& path) {
    std::vector<Json> out;
    for (const auto& r : server_.log().ForPath(path)) out.push_back(Json::parse(r.body));
    return out;
  }

  lib::Context ctx_ = lib::Context::Background();
  FakeControl server_;
  Client client_;
};

TEST_F(AccountsTest, RegisterLoginMeAndLogoutAgainstRealState) {
  auto [reg, err] = client_.Register(ctx_, "alice", "password-1", "", "");
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_FALSE(reg.Token.empty());
  EXPECT_EQ(client_.Token, reg.Token);
  ASSERT_TRUE(reg.Account.has_value());
  EXPECT_TRUE(reg.Account->Admin);
  EXPECT_TRUE(reg.FirstUser);

  auto [me, me_err] = client_.Me(ctx_);
  ASSERT_TRUE(me_err.ok()) << me_err.message();
  ASSERT_TRUE(me.has_value());
  EXPECT_EQ(me->Username, "alice");

  const std::string token = client_.Token;
  ASSERT_TRUE(client_.Logout(ctx_).ok());
  EXPECT_EQ(client_.Token, "");
  EXPECT_FALSE(server_.state().TokenWorks(token));

  client_.SetToken(token);
  auto [gone, gone_err] = client_.Me(ctx_);
  const APIError* api = gone_err.As<APIError>();
  ASSERT_NE(api, nullptr) << gone_err.message();
  EXPECT_EQ(api->Status, 401);
  EXPECT_EQ(gone_err.message(), "accounts: session expired or revoked");
}

TEST_F(AccountsTest, SendsJSONTypeOnlyWithABodyAndTheBearerOnlyWithAToken) {
  ASSERT_TRUE(client_.ServerInfo(ctx_).err.ok());
  client_.SetToken("  tok  ");
  (void)client_.Logout(ctx_);                              // only the request is checked
  (void)client_.LoginWithCode(ctx_, "bob", "pw", "", "");  // only the request is checked

  auto info = server_.log().ForPath("/api/server-info").at(0);
  EXPECT_EQ(info.Header("Content-Type"), "");
  EXPECT_EQ(info.Header("Authorization"), "");
  auto logout = server_.log().ForPath("/api/logout").at(0);
  EXPECT_EQ(logout.Header("Authorization"), "Bearer tok");
  EXPECT_EQ(logout.Header("Content-Type"), "");
  EXPECT_EQ(logout.body, "");
  // Logout cleared the token, failure or not.
  auto login = server_.log().ForPath("/api/login").at(0);
  EXPECT_EQ(login.Header("Authorization"), "");
  EXPECT_EQ(login.Header("Content-Type"), "application/json");
}

TEST_F(AccountsTest, RequestBodies) {
  const std::string admin_token = [&] {
    auto r = client_.Register(ctx_, "root", "password-1", "", "");
    return r.value.Token;
  }();
  ASSERT_FALSE(admin_token.empty());
  using std::chrono::minutes;
  (void)client_.CreateInvite(ctx_, "for bob", 0, lib::Duration::zero());  // only the body counts
  (void)client_.CreateInvite(ctx_, "", -3, minutes(30));                  // only the body counts
  (void)client_.CreateInvite(ctx_, "", 5, minutes(90));                   // only the body counts
  // Only the body counts.
  (void)client_.CreateNodeKey(ctx_, "laptop", true, false, true, std::nullopt, minutes(150));
  // Only the body counts.
  (void)client_.CreateNodeKey(ctx_, "", false, false, false, std::vector<std::string>{"tag:a"},
                              lib::Duration::zero());
  (void)client_.LoginWithCode(ctx_, " root ", "pw", "", "");          // only the body counts
  (void)client_.LoginWithCode(ctx_, "root", "pw", "mine", "123456");  // only the body counts

  EXPECT_EQ(Bodies("/api/invites"),
            (std::vector<Json>{{{"note", "for bob"}},
                               {{"note", ""}, {"maxUses", -1}, {"expiresInHours", 0}},
                               {{"note", ""}, {"maxUses", 5}, {"expiresInHours", 1}}}));
  EXPECT_EQ(server_.log().ForPath("/api/node-keys").at(0).body,
            R"({"description":"laptop","reusable":true,"ephemeral":false,"preauthorized":true,)"
            R"("tags":null,"expiresInHours":2})");
  EXPECT_EQ(Bodies("/api/node-keys").at(1), (Json{{"description", ""},
                                                  {"reusable", false},
                                                  {"ephemeral", false},
                                                  {"preauthorized", false},
                                                  {"tags", {"tag:a"}}}));
  EXPECT_EQ(Bodies("/api/register").at(0), (Json{{"username", "root"},
                                                 {"password", "password-1"},
                                                 {"displayName", ""},
                                                 {"invite", ""},
                                                 {"label", "quelmo client"},
                                                 {"registrationSource", ""}}));
  // Values go out untrimmed; an empty label becomes the default; no code, no member.
  EXPECT_EQ(
      Bodies("/api/login"),
      (std::vector<Json>{
          {{"username", " root "}, {"password", "pw"}, {"label", "quelmo client"}},
          {{"username", "root"}, {"password", "pw"}, {"label", "mine"}, {"code", "123456"}}}));
}

TEST_F(AccountsTest, RefusalsBecomeAPIErrors) {
  struct Case {
    ControlFault fault;
    int status;
    std::string message;
    bool mfa;
    std::string code;
  } cases[] = {
      {ControlFault::Answer(204, ""), 204, "", false, ""},
      {ControlFault::Answer(201, ""), 201, "", false, ""},
      {ControlFault::Answer(500, "  oops, broken\n", "text/plain"), 500, "oops, broken", false, ""},
      {ControlFault::Answer(401, R"({"error":"need a code","mfaRequired":true,"code":"mfa"})"), 401,
       "need a code", true, "mfa"},
      // No message in the envelope: the whole body is the message, and nothing else counts.
      {ControlFault::Answer(400, R"( {"error":"","mfaRequired":true} )"), 400,
       R"({"error":"","mfaRequired":true})", false, ""},
      {ControlFault::Answer(502, R"({"error":7})"), 502, R"({"error":7})", false, ""},
  };
  for (const Case& c : cases) {
    server_.SetFault("/api/me", c.fault);
    auto [account, err] = client_.Me(ctx_);
    const APIError* api = err.As<APIError>();
    ASSERT_NE(api, nullptr) << c.status << ": " << err.message();
    EXPECT_EQ(api->Status, c.status);
    EXPECT_EQ(api->Message, c.message);
    EXPECT_EQ(api->MFARequired, c.mfa);
    EXPECT_EQ(api->Code, c.code);
    EXPECT_EQ(err.message(), api->Error());
  }
}

TEST_F(AccountsTest, ASecretInARefusedAnswerNeverReachesTheMessage) {
  server_.SetFault("/api/login",
                   ControlFault::Answer(201, R"({"token":"canary-tok","expires":"x",)"
                                             R"("nested":[{"authKey":"canary-key"}]})"));
  auto [session, err] = client_.LoginWithCode(ctx_, "a", "b", "", "");
  EXPECT_EQ(err.message(), R"(accounts: server returned 201: {"token":"<redacted>","expires":"x",)"
                           R"("nested":[{"authKey":"<redacted>"}]})");
  EXPECT_EQ(client_.Token, "");
}

// A hostile server echoes what it was sent, in plain text or in JSON. A
// six-digit code cannot be told from other numbers and is left alone.
TEST_F(AccountsTest, EchoedSecretsAreRedactedAndControlCharactersEscaped) {
  struct Case {
    ControlFault fault;
    std::string want;
  } cases[] = {
      {ControlFault::Answer(401, R"({"error":"bad password pa\"ss-word-9 for auth=Bearer tok-1"})"),
       "accounts: bad password <redacted> for auth=Bearer <redacted>"},
      {ControlFault::Answer(500, "auth=Bearer tok-1 password=pa\"ss-word-9 code 424242",
                            "text/plain"),
       "accounts: server returned 500: auth=Bearer <redacted> password=<redacted> code 424242"},
      // Not an envelope: the body is shown as it came, with the JSON form of
      // the password hidden.
      {ControlFault::Answer(500, R"({"echo":"pa\"ss-word-9"})"),
       R"(accounts: server returned 500: {"echo":"<redacted>"})"},
      // Escaped otherwise than this program escapes it.
      {ControlFault::Answer(500, R"({"detail":"bad password pa\u0022ss\u002Dword-9"})"),
       R"(accounts: server returned 500: {"detail":"bad password <redacted>"})"},
      {ControlFault::Answer(500, R"({"error":"no\nquelmo: node is Running\u001b[2J"})"),
       "accounts: server returned 500: no\\nquelmo: node is Running\\x1b[2J"},
      {ControlFault::Answer(500, std::string(1 << 20, 'x'), "text/plain"),
       "accounts: server returned 500: " + std::string(1000, 'x') + "…"},
  };
  client_.SetToken("tok-1");
  for (const Case& c : cases) {
    server_.SetFault("/api/login", c.fault);
    lib::Error err = client_.LoginWithCode(ctx_, "me", "pa\"ss-word-9", "", "424242").err;
    EXPECT_EQ(err.message(), c.want);
    const APIError* api = err.As<APIError>();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(err.message(), api->Error());
  }
}

// The envelope is decoded before anything is hidden, and a password too short
// to be told from the server's words is not looked for: the message comes
// through whole, neither mangled nor showing where the password is.
TEST_F(AccountsTest, ShortPasswordsLeaveTheServersTextWhole) {
  const ControlFault envelope = ControlFault::Answer(
      401, R"({"error":"wrong username or password","mfaRequired":false,"code":"bad_login"})");
  const ControlFault plain =
      ControlFault::Answer(500, "wrong username or password (attempt 1)", "text/plain");
  struct Case {
    std::string password;
    ControlFault fault;
    std::string want;
  } cases[] = {
      {"wrong", envelope, "accounts: wrong username or password"},
      {"e", envelope, "accounts: wrong username or password"},
      {"1", envelope, "accounts: wrong username or password"},
      {" ", envelope, "accounts: wrong username or password"},
      {"wrong", plain, "accounts: server returned 500: wrong username or password (attempt 1)"},
      {"1", plain, "accounts: server returned 500: wrong username or password (attempt 1)"},
      // A long password echoed back is hidden, decoded or left raw.
      {"wrong username", envelope, "accounts: <redacted> or password"},
      {"wrong username", plain,
       "accounts: server returned 500: <redacted> or password (attempt 1)"},
  };
  for (const Case& c : cases) {
    server_.SetFault("/api/login", c.fault);
    lib::Error err = client_.LoginWithCode(ctx_, "me", c.password, "", "").err;
    EXPECT_EQ(err.message(), c.want) << "password " << c.password;
  }
}

// The decoder quotes a value it cannot use; an echoed secret in it is hidden too.
TEST_F(AccountsTest, EchoedSecretsInAnUndecodableAnswerAreRedacted) {
  server_.SetFault("/api/login",
                   ControlFault::Answer(200, R"({"token":"t","expires":)"
                                             R"("tok-1 pa\"ss-word-9 rc-7731-9925"})"));
  client_.SetToken("tok-1");
  const std::string message =
      client_.LoginWithCode(ctx_, "me", "pa\"ss-word-9", "", "rc-7731-9925").err.message();
  EXPECT_THAT(message, ::testing::StartsWith("accounts: decoding response: expires: parsing time "
                                             "\"<redacted> <redacted> <redacted>\""));
  for (const char* secret : {"tok-1", "pa\"ss", "pa\\\"ss", "rc-7731-9925"}) {
    EXPECT_THAT(message, ::testing::Not(::testing::HasSubstr(secret)));
  }
}

TEST_F(AccountsTest, URLPasswordIsNotShownInErrors) {
  auto [c, err] = New("http://user:hunter2@127.0.0.1:1");
  ASSERT_TRUE(err.ok());
  EXPECT_THAT(c.Me(ctx_).err.message(),
              ::testing::StartsWith("accounts: GET /api/me: Get "
                                    "\"http://user:<redacted>@127.0.0.1:1/api/me\": "));
}

TEST_F(AccountsTest, CredentialsThatAreNotUTF8AreRefusedUnsent) {
  const std::string kRefused =
      "accounts: a user name, password, code or key is not valid UTF-8; nothing was sent";
  EXPECT_EQ(client_.LoginWithCode(ctx_, "me", "\xff\xfe", "", "").err.message(), kRefused);
  EXPECT_EQ(client_.LoginWithCode(ctx_, "m\xc3", "pw", "", "").err.message(), kRefused);
  EXPECT_EQ(client_.Register(ctx_, "me", "\xed\xa0\x80", "", "").err.message(), kRefused);
  EXPECT_TRUE(server_.log().All().empty());
  // A replacement character typed as such is valid text.
  EXPECT_NE(client_.LoginWithCode(ctx_, "me", "\xef\xbf\xbd", "", "").err.message(), kRefused);
}

TEST_F(AccountsTest, SilentServerIsGivenUpOnWithoutADeadline) {
  server_.SetFault("/api/me", ControlFault::Hang());
  client_.HTTP = lib::http::NewServerClient({std::chrono::seconds(1), std::chrono::seconds(1)});
  auto started = std::chrono::steady_clock::now();
  lib::Error err = client_.Me(ctx_).err;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_THAT(err.message(), ::testing::StartsWith("accounts: GET /api/me: Get \"" + server_.url() +
                                                   "/api/me\": the server did not answer: "));
}

TEST_F(AccountsTest, EmptyAnswersDecodeNothing) {
  client_.SetToken("whatever");
  for (const char* path : {"/api/me", "/api/services", "/api/plan"}) {
    server_.SetFault(path, ControlFault::Answer(200, ""));
  }
  auto [me, me_err] = client_.Me(ctx_);
  EXPECT_TRUE(me_err.ok());
  EXPECT_FALSE(me.has_value());
  auto [services, services_err] = client_.Services(ctx_);
  EXPECT_TRUE(services_err.ok());
  EXPECT_TRUE(services.empty());
  EXPECT_TRUE(client_.Plan(ctx_).err.ok());

  server_.SetFault("/api/services", ControlFault::Answer(200, "null"));
  EXPECT_TRUE(client_.Services(ctx_).value.empty());
}

TEST_F(AccountsTest, UndecodableAnswers) {
  server_.SetFault("/api/me", ControlFault::Answer(200, "{\"account\": 5}"));
  EXPECT_THAT(client_.Me(ctx_).err.message(),
              ::testing::StartsWith("accounts: decoding response: "));
  // Cut at 1 MiB, a longer answer no longer decodes.
  std::string big = R"({"account":{"username":")" + std::string(1 << 20, 'a') + R"("}})";
  server_.SetFault("/api/me", ControlFault::Answer(200, big));
  EXPECT_THAT(client_.Me(ctx_).err.message(),
              ::testing::StartsWith("accounts: decoding response: "));
  // Just under the cap still decodes.
  big = R"({"account":{"username":")" + std::string((1 << 20) - 40, 'a') + R"("}})";
  server_.SetFault("/api/me", ControlFault::Answer(200, big));
  auto [me, err] = client_.Me(ctx_);
  ASSERT_TRUE(err.ok()) << err.message().substr(0, 200);
  EXPECT_EQ(me->Username.size(), (1u << 20) - 40);
}

TEST_F(AccountsTest, TransportFailuresNameTheRequest) {
  auto [closed, err] = New("http://127.0.0.1:1");
  ASSERT_TRUE(err.ok());
  auto refused = closed.Me(ctx_).err;
  EXPECT_THAT(refused.message(), ::testing::StartsWith("accounts: GET /api/me: Get "
                                                       "\"http://127.0.0.1:1/api/me\": "));

  server_.SetFault("/api/logout", ControlFault::Hang());
  auto started = std::chrono::steady_clock::now();
  lib::Error hung = client_.Logout(lib::WithTimeout(ctx_, std::chrono::milliseconds(300)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_TRUE(hung.Is(lib::ErrDeadlineExceeded())) << hung.message();
  EXPECT_EQ(hung.message(), "accounts: POST /api/logout: Post \"" + server_.url() +
                                "/api/logout\": context deadline exceeded");
}

TEST_F(AccountsTest, DeviceAuthorizationFlow) {
  server_.state().AddAccount("admin", "password-1", true);
  auto [auth, err] = client_.StartDeviceAuth(ctx_, "mkey:abc", "laptop", "linux", "amd64", "0.1.65",
                                             "quelmo up on laptop");
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(auth.ExpiresIn, std::chrono::seconds(600));
  EXPECT_EQ(auth.Interval, std::chrono::seconds(1));
  EXPECT_EQ(auth.VerificationURL, server_.url() + "/device?code=" + auth.Code);
  EXPECT_EQ(Bodies("/api/device/start").at(0), (Json{{"machineKey", "mkey:abc"},
                                                     {"hostname", "laptop"},
                                                     {"os", "linux"},
                                                     {"arch", "amd64"},
                                                     {"version", "0.1.65"},
                                                     {"description", "quelmo up on laptop"}}));

  EXPECT_EQ(client_.PollDeviceAuth(ctx_, auth.DeviceSecret).value.Status, "waiting");
  ASSERT_TRUE(server_.state().DecideDevice(auth.Code, "admin", true).ok());
  auto [result, poll_err] = client_.PollDeviceAuth(ctx_, auth.DeviceSecret);
  ASSERT_TRUE(poll_err.ok()) << poll_err.message();
  EXPECT_EQ(result.Status, "approved");
  EXPECT_THAT(result.AuthKey, ::testing::StartsWith("qnk-"));
  ASSERT_TRUE(result.Account.has_value());
  EXPECT_EQ(result.Account->Username, "admin");
}

TEST_F(AccountsTest, DeviceAuthorizationRefusals) {
  // Preconditions fail before any request.
  EXPECT_EQ(client_.StartDeviceAuth(ctx_, " ", "h", "", "", "", "").err.message(),
            "accounts: a device authorization needs the machine key the node will register with");
  EXPECT_EQ(client_.StartDeviceAuth(ctx_, "mkey:1", "\t", "", "", "", "").err.message(),
            "accounts: a device authorization needs the machine's hostname, which is what the "
            "person approving it recognises");
  EXPECT_EQ(client_.PollDeviceAuth(ctx_, "  ").err.message(),
            "accounts: polling needs the device secret from StartDeviceAuth");
  EXPECT_TRUE(server_.log().All().empty());

  server_.SetFault("/api/device/start",
                   ControlFault::Answer(200, R"({"code":"c","deviceSecret":"s"})"));
  EXPECT_EQ(client_.StartDeviceAuth(ctx_, "mkey:1", "h", "", "", "", "").err.message(),
            "accounts: the server returned an incomplete device authorization");
  for (const char* status : {"Approved", ""}) {
    server_.SetFault("/api/device/poll",
                     ControlFault::Answer(200, Json{{"status", status}}.dump()));
    EXPECT_EQ(client_.PollDeviceAuth(ctx_, "s").err.message(),
              std::string("accounts: the server reported an unknown device authorization status "
                          "\"") +
                  status + "\"");
  }
}

TEST_F(AccountsTest, EmailActions) {
  server_.state().AddAccount("carol", "password-1");
  ASSERT_TRUE(client_.LoginWithCode(ctx_, "carol", "password-1", "", "").err.ok());

  EXPECT_EQ(client_.EmailAction(ctx_, "delete", "{}").err.message(), "不支持的邮箱操作");
  EXPECT_THAT(client_.EmailAction(ctx_, "send", "{oops").err.message(),
              ::testing::StartsWith("accounts: encoding request: "));
  EXPECT_TRUE(server_.log().ForPath("/api/email/send").empty());

  auto [sent, err] = client_.EmailAction(ctx_, "send", R"({"email":"c@example.com"})");
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(Json::parse(sent)["sent"], true);
  const std::string code = server_.state().last_email_code("c@example.com");
  auto [verified, verify_err] = client_.EmailAction(ctx_, "verify", Json{{"code", code}}.dump());
  ASSERT_TRUE(verify_err.ok()) << verify_err.message();
  EXPECT_EQ(Json::parse(verified)["account"]["emailVerified"], true);

  // Empty data is sent as an empty object; the answer comes back as received.
  server_.SetFault("/api/email/change/cancel",
                   ControlFault::Answer(200, "{\"z\": 1.50, \"a\": \"\\u00e9\"}\n"));
  auto [cancel, cancel_err] = client_.EmailAction(ctx_, "cancel", "");
  ASSERT_TRUE(cancel_err.ok());
  EXPECT_EQ(cancel, "{\"z\": 1.50, \"a\": \"\\u00e9\"}");
  EXPECT_EQ(server_.log().ForPath("/api/email/change/cancel").at(0).body, "{}");

  // The profile is the whole answer of GET /api/me, envelope included.
  auto [profile, profile_err] = client_.EmailAction(ctx_, "profile", "ignored");
  ASSERT_TRUE(profile_err.ok());
  EXPECT_EQ(Json::parse(profile)["account"]["email"], "c@example.com");

  server_.SetFault("/api/email/verify", ControlFault::Answer(200, ""));
  auto [empty, empty_err] = client_.EmailAction(ctx_, "verify", "{}");
  EXPECT_TRUE(empty_err.ok());
  EXPECT_EQ(empty, "");
}

TEST_F(AccountsTest, PlanAndServices) {
  server_.state().AddAccount("dave", "password-1");
  ASSERT_TRUE(client_.LoginWithCode(ctx_, "dave", "password-1", "", "").err.ok());
  auto [plan, err] = client_.Plan(ctx_);
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ(plan["plan"], "standard");
  auto [services, services_err] = client_.Services(ctx_);
  ASSERT_TRUE(services_err.ok());
  ASSERT_EQ(services.size(), 2u);
  EXPECT_EQ(services[0].Name, "wiki");
  EXPECT_TRUE(services[0].Published);
  EXPECT_EQ(services[1].Port, 631);

  server_.SetFault("/api/plan", ControlFault::Answer(200, "[1]"));
  EXPECT_THAT(client_.Plan(ctx_).err.message(),
              ::testing::StartsWith("accounts: decoding response: "));
}

}  // namespace
}  // namespace quelmo::accounts
