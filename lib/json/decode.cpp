#include "lib/json/decode.h"

#include <cstring>
#include <istream>
#include <optional>
#include <streambuf>

#include "lib/format.h"

namespace quelmo::lib::json::decode {

Error Frame::Key(std::string&) { return {}; }
Error Frame::Close() { return {}; }
Error Frame::Wrap(const Error& e) const { return e; }

Value& TreeFrame::Add(Value&& v) {
  if (node_.is_object()) return node_[key_] = std::move(v);
  node_.push_back(std::move(v));
  return node_.back();
}

Error TreeFrame::Key(std::string& key) {
  key_ = std::move(key);
  return {};
}

Error TreeFrame::Scalar(Value&& v) {
  Add(std::move(v));
  return {};
}

std::unique_ptr<Frame> TreeFrame::Open(bool object, Error&) {
  return std::make_unique<TreeFrame>(Add(object ? Value::object() : Value::array()));
}

Error KindError(bool object, std::string_view want) {
  return Errorf("json: cannot unmarshal %s into a value of type %s", object ? "object" : "array",
                want);
}

namespace {

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Keeps the frames of the open objects and arrays and hands each event to the
// innermost. After the first decoding error it only lets the parser go on, so
// that text which is not JSON is still reported as such.
class Handler : public nlohmann::json_sax<Value> {
 public:
  explicit Handler(std::unique_ptr<Frame> root) { stack_.push_back(std::move(root)); }

  bool null() override { return Scalar(Value(nullptr)); }
  bool boolean(bool v) override { return Scalar(Value(v)); }
  bool number_integer(number_integer_t v) override { return Scalar(Value(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Scalar(Value(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Scalar(Value(v)); }
  bool string(string_t& v) override { return Scalar(Value(std::move(v))); }
  bool binary(binary_t&) override { return true; }
  bool key(string_t& v) override {
    if (!err_) Fail(stack_.back()->Key(v), stack_.size());
    return true;
  }
  bool start_object(std::size_t) override { return Open(true); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t byte, const std::string&,
                   const nlohmann::detail::exception&) override {
    syntax_at_ = byte;
    return false;
  }

  std::optional<size_t> syntax_at() const { return syntax_at_; }
  const Error& err() const { return err_; }

 private:
  // Names the error by the frames [0, depth), innermost first.
  void Fail(Error e, size_t depth) {
    if (!e) return;
    for (size_t i = depth; i-- > 0;) e = stack_[i]->Wrap(e);
    err_ = std::move(e);
  }
  bool Scalar(Value&& v) {
    if (!err_) Fail(stack_.back()->Scalar(std::move(v)), stack_.size());
    return true;
  }
  bool Open(bool object) {
    if (err_) return true;
    Error e;
    std::unique_ptr<Frame> frame = stack_.back()->Open(object, e);
    if (e) {
      Fail(e, stack_.size());
    } else {
      stack_.push_back(std::move(frame));
    }
    return true;
  }
  bool Close() {
    if (err_) return true;
    std::unique_ptr<Frame> done = std::move(stack_.back());
    stack_.pop_back();
    Fail(done->Close(), stack_.size());
    return true;
  }

  std::vector<std::unique_ptr<Frame>> stack_;
  Error err_;
  std::optional<size_t> syntax_at_;
};

}  // namespace

int MatchField(const std::vector<const char*>& names, std::string_view key, bool& exact) {
  for (size_t i = 0; i < names.size(); i++) {
    if (key == names[i]) {
      exact = true;
      return static_cast<int>(i);
    }
  }
  exact = false;
  for (size_t i = 0; i < names.size(); i++) {
    if (EqualFold(key, names[i])) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// The bytes of a Reader as a stream for the parser. It remembers the byte
// before its buffer too, since the parser may step back one byte before it
// reports an error there.
class ReaderBuf : public std::streambuf {
 public:
  explicit ReaderBuf(Reader& r) : r_(r) {}

  const Error& err() const { return err_; }
  // The byte at `offset` of the text, if it is still at hand.
  std::optional<char> At(size_t offset) const {
    if (offset >= start_ && offset < start_ + static_cast<size_t>(egptr() - eback())) {
      return eback()[offset - start_];
    }
    if (offset + 1 == start_ && start_ > 0) return before_;
    return std::nullopt;
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (ended_) return traits_type::eof();
    const size_t used = static_cast<size_t>(egptr() - eback());
    if (used > 0) before_ = egptr()[-1];
    start_ += used;
    for (;;) {
      ReadResult res = r_.Read(buf_, sizeof(buf_));
      if (res.err) err_ = res.err;
      if (res.err || res.eof) ended_ = true;
      setg(buf_, buf_, buf_ + res.n);
      if (res.n > 0) return traits_type::to_int_type(buf_[0]);
      if (ended_) return traits_type::eof();
    }
  }

 private:
  Reader& r_;
  char buf_[64 * 1024];
  size_t start_ = 0;  // offset in the text of the buffer's first byte
  char before_ = 0;   // the byte before it
  bool ended_ = false;
  Error err_;
};

}  // namespace

Error ParseStream(Reader& r, std::unique_ptr<Frame> root, Error& read_err) {
  auto buf = std::make_unique<ReaderBuf>(r);
  std::istream in(buf.get());
  Handler h(std::move(root));
  Value::sax_parse(in, &h);
  read_err = buf->err();
  if (read_err) return read_err;
  if (h.syntax_at()) {
    size_t at = *h.syntax_at() > 0 ? *h.syntax_at() - 1 : 0;
    return SyntaxErrorAt(at, buf->At(at));
  }
  return h.err();
}

}  // namespace quelmo::lib::json::decode
