// Every answer of the coordination server's account API, read by the accounts
// client itself through a stand-in connection: as a 200 answer of each
// operation, and as a refusal. A refusal's error text reaches the terminal, so
// it must hold no control character and never the session token.
#include <memory>
#include <string>

#include "control/accounts/accounts.h"
#include "fuzz/harness.h"
#include "lib/context.h"

namespace {

using namespace quelmo;

constexpr char kToken[] = "fuzz-session-token";

// Answers every request with the same status and body.
class CannedServer : public lib::http::Client {
 public:
  CannedServer(int status, std::string body) : status_(status), body_(std::move(body)) {}
  lib::Result<lib::http::Response> Do(const lib::Context&, lib::http::Request&) override {
    lib::http::Response res;
    res.status_code = status_;
    res.status = std::to_string(status_);
    res.body = std::make_unique<Body>(body_);
    return {std::move(res), {}};
  }

 private:
  class Body : public lib::ReadCloser {
   public:
    explicit Body(std::string text) : reader_(std::move(text)) {}
    lib::ReadResult Read(char* buf, size_t size) override { return reader_.Read(buf, size); }
    void Close() override {}

   private:
    lib::StringReader reader_;
  };
  int status_;
  std::string body_;
};

accounts::Client ClientFor(int status, std::string_view body) {
  auto [client, err] = accounts::New("https://control.example.com", kToken);
  fuzz::Check(!err, "the accounts client could not be made", err.message());
  client.HTTP = std::make_shared<CannedServer>(status, std::string(body));
  return client;
}

void ErrorText(const lib::Error& err, std::string_view what) {
  if (!err) return;
  fuzz::CheckTerminalSafe(err.message(), what);
  fuzz::Check(err.message().find(kToken) == std::string::npos,
              std::string(what) + " shows the session token", err.message());
}

// A record the client decoded survives being written and read again; an
// answer it could not use is explained safely.
template <class T>
void Answer(const lib::Result<T>& got, std::string_view what) {
  if (got.err) {
    ErrorText(got.err, what);
  } else {
    fuzz::CheckRoundTrip(got.value, what);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body = fuzz::Text(data, size);
  const lib::Context ctx = lib::Context::Background();

  accounts::Client ok = ClientFor(200, body);
  Answer(ok.ServerInfo(ctx), "server info");
  Answer(ok.LoginWithCode(ctx, "alice", "pw", "", ""), "login");
  ok.SetToken(kToken);
  Answer(ok.Register(ctx, "alice", "pw", "", ""), "register");
  ok.SetToken(kToken);
  Answer(ok.Me(ctx), "me");
  Answer(ok.CreateInvite(ctx, "", 0, {}), "invite");
  Answer(ok.CreateNodeKey(ctx, "", false, false, false, std::nullopt, {}), "node key");
  Answer(ok.Services(ctx), "services");
  Answer(ok.Plan(ctx), "plan");
  ErrorText(ok.StartDeviceAuth(ctx, "mkey:00", "host", "linux", "amd64", "1", "").err,
            "device start");
  ErrorText(ok.PollDeviceAuth(ctx, "secret").err, "device poll");
  ErrorText(ok.EmailAction(ctx, "send", "{}").err, "e-mail action");

  // The same body as a refusal: rejected sign-ins and server failures.
  for (int status : {401, 500}) {
    accounts::Client refused = ClientFor(status, body);
    lib::Error err = refused.ServerInfo(ctx).err;
    fuzz::Check(static_cast<bool>(err), "a refusal was taken for an answer");
    fuzz::Check(err.As<accounts::APIError>() != nullptr, "a refusal is not an APIError");
    ErrorText(err, "refusal");
  }
  return 0;
}
