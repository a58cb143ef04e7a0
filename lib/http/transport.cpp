#include "lib/http/transport.h"

#include <cctype>
#include <utility>

#include "lib/format.h"
#include "lib/http/conn.h"
#include "lib/http/idle_pool.h"

namespace quelmo::lib::http {
namespace {

// The response body. Reading it to the end hands the connection back for
// reuse; closing it earlier, or a failed read, drops the connection.
class Body : public ReadCloser {
 public:
  Body(std::shared_ptr<Conn> conn, Context ctx, Context::Subscription watch,
       std::shared_ptr<IdlePool<Conn>> pool)
      : conn_(std::move(conn)),
        ctx_(std::move(ctx)),
        watch_(std::move(watch)),
        pool_(std::move(pool)) {
    if (conn_->Reusable()) Release(true);
  }
  ~Body() override { Release(false); }

  ReadResult Read(char* buf, size_t size) override {
    if (closed_) return {0, false, Error::New("http: read on closed response body")};
    if (!conn_) return {0, true, {}};
    ReadResult r = conn_->ReadBody(ctx_, buf, size);
    if (r.err || r.eof) Release(!r.err);
    return r;
  }

  void Close() override {
    Release(false);
    closed_ = true;
  }

 private:
  void Release(bool finished) {
    if (!conn_) return;
    watch_ = Context::Subscription();
    if (finished && conn_->Reusable()) pool_->Put(std::move(conn_));
    conn_.reset();
  }

  std::shared_ptr<Conn> conn_;
  Context ctx_;
  Context::Subscription watch_;
  std::shared_ptr<IdlePool<Conn>> pool_;
  bool closed_ = false;
};

// "GET" becomes "Get", as request errors name the method.
std::string OpName(const std::string& method) {
  std::string op = method;
  for (size_t i = 1; i < op.size(); i++) {
    op[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(op[i])));
  }
  return op;
}

}  // namespace

Transport::Transport(std::string address, TransportOptions options)
    : address_(std::move(address)),
      pool_(std::make_shared<IdlePool<Conn>>(options.max_idle, options.idle_timeout)) {}

Transport::~Transport() = default;

size_t Transport::IdleCount() const { return pool_->size(); }

Result<Response> Transport::Do(const Context& ctx, Request& request) {
  const std::string url = "http://" + address_ + request.target;
  auto fail = [&](const Error& cause) {
    return Result<Response>{{}, Errorf("%s %q: %w", OpName(request.method), url, cause)};
  };
  if (Error e = ctx.Err()) return fail(e);

  for (int attempt = 0;; attempt++) {
    std::shared_ptr<Conn> conn;
    while ((conn = pool_->Take()) && !conn->Alive()) {
    }
    const bool reused = conn != nullptr;
    if (!conn) {
      Result<std::shared_ptr<Conn>> dialed = Conn::Dial(ctx, address_);
      if (dialed.err) return fail(dialed.err);
      conn = std::move(dialed.value);
    }
    Context::Subscription watch = conn->Watch(ctx);
    Response response;
    Error err = conn->WriteRequest(ctx, request, address_);
    if (!err) err = conn->ReadHeader(ctx, request.method, response);
    if (!err) {
      response.body = std::make_unique<Body>(std::move(conn), ctx, std::move(watch), pool_);
      return {std::move(response), {}};
    }
    // The server may close a kept-alive connection just as it is reused: when
    // nothing of an answer came back, the request is sent once more on a new
    // connection, if its body can be sent again.
    const bool replayable =
        request.body == nullptr || (request.rewind_body && request.rewind_body());
    if (!reused || attempt > 0 || conn->AnswerStarted() || ctx.Err() || !replayable) {
      return fail(err);
    }
  }
}

}  // namespace quelmo::lib::http
