#include "lib/json/decode.h"

#include <new>
#include <utility>

#include "lib/format.h"
#include "lib/json/scanner.h"

namespace quelmo::lib::json::decode {

Error Frame::Key(std::string_view) { return {}; }
Error Frame::Close() { return {}; }
Error Frame::Wrap(const Error& e) const { return e; }

Value& TreeFrame::Add(Value&& v) {
  if (node_.is_object()) return node_[key_] = std::move(v);
  node_.push_back(std::move(v));
  return node_.back();
}

Error TreeFrame::Key(std::string_view key) {
  key_.assign(key);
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

Error Budget::Exceeded() {
  return Errorf("json: the text needs more than %d MiB once decoded", kMaxDecoded >> 20);
}

Error KindError(bool object, std::string_view want) {
  return Errorf("json: cannot unmarshal %s into a value of type %s", object ? "object" : "array",
                want);
}

namespace {

// Keeps the frames of the open objects and arrays and hands each value to the
// innermost. After the first decoding error it only lets the scanner go on, so
// that text which is not JSON is still reported as such.
class Handler : public ScanSink {
 public:
  explicit Handler(std::unique_ptr<Frame> root) {
    root->SetBudget(budget_);
    stack_.push_back(std::move(root));
  }

  void Null() override { Scalar(Value(nullptr)); }
  void Bool(bool v) override {
    if (!err_) Fail(stack_.back()->Bool(v), stack_.size());
  }
  void Int(int64_t v) override {
    if (!err_) Fail(stack_.back()->Int(v), stack_.size());
  }
  void Uint(uint64_t v) override {
    if (!err_) Fail(stack_.back()->Uint(v), stack_.size());
  }
  void Float(double v) override { Scalar(Value(v)); }
  // Strings are counted wherever they go: skipped ones are held for a moment
  // too, and none is longer than the text.
  void String(std::string_view v) override {
    if (err_) return;
    if (Error e = budget_.Charge(v.size())) {
      Fail(e, stack_.size());
    } else {
      Fail(stack_.back()->String(v), stack_.size());
    }
  }
  void Key(std::string_view v) override {
    if (!err_) Fail(stack_.back()->Key(v), stack_.size());
  }
  void Open(bool object) override {
    if (err_) return;
    Error e;
    std::unique_ptr<Frame> frame = stack_.back()->Open(object, e);
    if (e) {
      Fail(e, stack_.size());
    } else {
      frame->SetBudget(budget_);
      stack_.push_back(std::move(frame));
    }
  }
  void Close() override {
    if (err_) return;
    std::unique_ptr<Frame> done = std::move(stack_.back());
    stack_.pop_back();
    Fail(done->Close(), stack_.size());
  }

  const Error& err() const { return err_; }

 private:
  // Names the error by the frames [0, depth), innermost first.
  void Fail(Error e, size_t depth) {
    if (!e) return;
    for (size_t i = depth; i-- > 0;) e = stack_[i]->Wrap(e);
    err_ = std::move(e);
  }
  void Scalar(Value&& v) {
    if (!err_) Fail(stack_.back()->Scalar(std::move(v)), stack_.size());
  }

  Budget budget_;
  std::vector<std::unique_ptr<Frame>> stack_;
  Error err_;
};

}  // namespace

namespace {

Error Parse(Scanner& scanner, std::unique_ptr<Frame> root, Error& read_err) {
  Handler h(std::move(root));
  Error stop;
  try {
    stop = scanner.Run(h);
  } catch (const std::bad_alloc&) {
    return Error::New("json: out of memory decoding the text");
  }
  // A failure to read ends the text early, which is what the scanner met.
  read_err = scanner.read_err();
  if (read_err) return read_err;
  if (stop) return stop;
  return h.err();
}

}  // namespace

Error ParseStream(Reader& r, std::unique_ptr<Frame> root, Error& read_err) {
  Scanner scanner(r);
  return Parse(scanner, std::move(root), read_err);
}

Error ParseText(std::string_view text, std::unique_ptr<Frame> root) {
  Scanner scanner(text);
  Error read_err;  // a text at hand always reads
  return Parse(scanner, std::move(root), read_err);
}

}  // namespace quelmo::lib::json::decode
