#include "lib/json/decode.h"

#include <cstring>
#include <istream>
#include <new>
#include <optional>
#include <streambuf>
#include <utility>

#include "lib/format.h"
#include "lib/strings.h"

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

// Each node of a document, and the member name it has in an object.
Error TreeFrame::Scalar(Value&& v) {
  if (Error e = Charge(2 * sizeof(Value) + key_.size())) return e;
  Add(std::move(v));
  return {};
}

std::unique_ptr<Frame> TreeFrame::Open(bool object, Error& err) {
  if ((err = Charge(2 * sizeof(Value) + key_.size()))) return nullptr;
  return std::make_unique<TreeFrame>(Add(object ? Value::object() : Value::array()));
}

namespace {

// What a parse has charged so far; null outside ParseStream.
thread_local size_t* charged = nullptr;

// Enough for the largest status a daemon sends, far below what would exhaust memory.
constexpr size_t kMaxDecoded = 40 << 20;

}  // namespace

Error Charge(size_t bytes) {
  if (charged == nullptr) return {};
  *charged += bytes;
  if (*charged <= kMaxDecoded) return {};
  return Errorf("json: the text needs more than %d MiB once decoded", kMaxDecoded >> 20);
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
  bool parse_error(std::size_t byte, const std::string& token,
                   const nlohmann::detail::exception& e) override {
    // A number too large for a double is not a syntax error.
    if (e.id == 406) {
      out_of_range_ = Errorf("json: number %s is out of range", Shorten(token, 40));
    } else {
      syntax_at_ = byte;
    }
    return false;
  }

  std::optional<size_t> syntax_at() const { return syntax_at_; }
  const Error& out_of_range() const { return out_of_range_; }
  const Error& err() const { return err_; }

 private:
  // Names the error by the frames [0, depth), innermost first.
  void Fail(Error e, size_t depth) {
    if (!e) return;
    for (size_t i = depth; i-- > 0;) e = stack_[i]->Wrap(e);
    err_ = std::move(e);
  }
  // Strings are counted wherever they go: skipped ones are held for a moment
  // too, and none is longer than the text.
  bool Scalar(Value&& v) {
    if (err_) return true;
    const size_t text = v.is_string() ? v.get_ref<const std::string&>().size() : 0;
    if (Error e = Charge(text)) {
      Fail(e, stack_.size());
    } else {
      Fail(stack_.back()->Scalar(std::move(v)), stack_.size());
    }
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
  Error out_of_range_;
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

// Deeper nesting than any record has is refused, as is a string or number
// longer than any field holds: the parser would hold either whole in memory.
constexpr size_t kMaxDepth = 500;
constexpr size_t kMaxToken = 1 << 20;

// Watches the text on its way to the parser for the limits above.
class Limits {
 public:
  // The offset in `p` of the first byte past a limit (then err() says which),
  // or n.
  size_t Scan(const char* p, size_t n) {
    for (size_t i = 0; i < n; i++) {
      const char c = p[i];
      if (in_string_) {
        if (escaped_) {
          escaped_ = false;
        } else if (c == '\\') {
          escaped_ = true;
        } else if (c == '"') {
          in_string_ = false;
          run_ = 0;
          continue;
        }
        if (++run_ > kMaxToken) {
          return Fail(i, Errorf("json: string longer than %d bytes", kMaxToken));
        }
        continue;
      }
      switch (c) {
        case '"':
          in_string_ = true;
          run_ = 0;
          break;
        case '[':
        case '{':
          if (++depth_ > kMaxDepth) {
            return Fail(i, Errorf("json: nested deeper than %d levels", kMaxDepth));
          }
          run_ = 0;
          break;
        case ']':
        case '}':
          if (depth_ > 0) depth_--;
          run_ = 0;
          break;
        case ',':
        case ':':
          run_ = 0;
          break;
        case ' ':
        case '\t':
        case '\n':
        case '\r':
          // The parser keeps white space too until the next value starts.
          if (++run_ > kMaxToken) {
            return Fail(i, Errorf("json: more than %d bytes of white space", kMaxToken));
          }
          break;
        default:
          if (++run_ > kMaxToken) {
            return Fail(i, Errorf("json: number longer than %d bytes", kMaxToken));
          }
      }
    }
    return n;
  }
  const Error& err() const { return err_; }

 private:
  size_t Fail(size_t at, Error e) {
    err_ = std::move(e);
    return at;
  }

  size_t depth_ = 0;
  size_t run_ = 0;  // bytes so far of the current string or bare value
  bool in_string_ = false;
  bool escaped_ = false;
  Error err_;
};

// The bytes of a Reader as a stream for the parser. It remembers the byte
// before its buffer too, since the parser may step back one byte before it
// reports an error there.
class ReaderBuf : public std::streambuf {
 public:
  explicit ReaderBuf(Reader& r) : r_(r) {}

  const Error& err() const { return err_; }
  const Error& limit_err() const { return limits_.err(); }
  // Whether the parser asked for the text past a limit's cut.
  bool reached_cut() const { return reached_cut_; }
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
    if (ended_) return End();
    const size_t used = static_cast<size_t>(egptr() - eback());
    if (used > 0) before_ = egptr()[-1];
    start_ += used;
    for (;;) {
      ReadResult res = r_.Read(buf_, sizeof(buf_));
      if (res.err) err_ = res.err;
      if (res.err || res.eof) ended_ = true;
      // Past a limit the text ends for the parser; the rest is not read.
      if (size_t ok = limits_.Scan(buf_, res.n); ok < res.n) {
        res.n = ok;
        ended_ = true;
      }
      setg(buf_, buf_, buf_ + res.n);
      if (res.n > 0) return traits_type::to_int_type(buf_[0]);
      if (ended_) return End();
    }
  }

 private:
  // The end of the text for the parser; the cut of a limit, if there was one.
  int_type End() {
    reached_cut_ = static_cast<bool>(limits_.err());
    return traits_type::eof();
  }

  Reader& r_;
  char buf_[64 * 1024];
  size_t start_ = 0;  // offset in the text of the buffer's first byte
  char before_ = 0;   // the byte before it
  bool ended_ = false;
  Error err_;
  Limits limits_;
  bool reached_cut_ = false;
};

}  // namespace

Error ParseStream(Reader& r, std::unique_ptr<Frame> root, Error& read_err) {
  auto buf = std::make_unique<ReaderBuf>(r);
  std::istream in(buf.get());
  Handler h(std::move(root));
  // A text read while decoding this one (a document handed to a codec) has
  // its own count.
  size_t used = 0;
  size_t* outer = std::exchange(charged, &used);
  struct Restore {
    size_t* outer;
    ~Restore() { charged = outer; }
  } restore{outer};
  try {
    Value::sax_parse(in, &h);
  } catch (const std::bad_alloc&) {
    return Error::New("json: out of memory decoding the text");
  }
  // The limits look ahead as far as the text has arrived; an error the parser
  // met before it came to the cut is the first one, whatever the pieces were.
  if (buf->limit_err() && buf->reached_cut()) return buf->limit_err();
  read_err = buf->err();
  if (read_err) return read_err;
  if (h.syntax_at()) {
    size_t at = *h.syntax_at() > 0 ? *h.syntax_at() - 1 : 0;
    return SyntaxErrorAt(at, buf->At(at));
  }
  if (h.out_of_range()) return h.out_of_range();
  return h.err();
}

}  // namespace quelmo::lib::json::decode
