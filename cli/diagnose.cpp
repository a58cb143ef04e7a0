/*
 * Runs a connectivity checkup for the diagnose command within one --timeout deadline. It validates
 * flags before contacting anything, reads daemon status and preferences, and hands checkup::Run
 * probes wired to the daemon client, the injected resolver and an HTTP health fetch. It then
 * resolves the built-in coordination host, plus the node's own DNS name when connected, and
 * optionally tests one peer and TCP port. The collected DiagnoseRecord is printed as JSON or as a
 * text report. A status error ends the command, while a preferences error only leaves the control
 * URL empty.
 */
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "buildinfo.h"
#include "checkup/checkup.h"
#include "checkup/url_host.h"
#include "cli/commands.h"
#include "cli/display.h"
#include "clientview/build.h"
#include "clientview/conntest.h"
#include "lib/http/default_client.h"
#include "lib/strings.h"

namespace quelmo::cli {

namespace {

// Each name lookup is nested under the overall deadline, so it ends after 3 s or at --timeout,
// whichever comes first.
constexpr lib::Duration kNameTimeout = std::chrono::seconds(3);

struct DiagnoseOptions {
  std::string socket;
  bool json = false;
  int64_t port = 0;
  lib::Duration timeout{0};
};

struct DiagnoseRecord {
  checkup::Report Checkup;
  clientview::Snapshot Status;
  std::map<std::string, std::string> DNS;
  std::optional<clientview::TestResult> Test;

  // Visits each member with its JSON key; Test is omitted when empty, so output without a peer has
  // no Test key.
  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("Checkup", s.Checkup);
    v("Status", s.Status);
    v("DNS", s.DNS);
    v("Test", s.Test, lib::json::kOmitEmpty);
  }
};

// The coordination server answers 200 when it is up; the body says nothing more.
lib::Error FetchHealth(const lib::Context& ctx, const std::string& url) {
  lib::http::Request req{
      .method = "GET", .target = url, .header = {}, .body = nullptr, .content_length = 0};
  lib::Result<lib::http::Response> r = lib::http::DefaultClient()->Do(ctx, req);
  if (r.err) return r.err;
  (void)r.value.body->Close();  // only the status counts, not the unread body
  // Any other status is a failure, e.g. 503 gives "HTTP 503".
  if (r.value.status_code != 200) return lib::Errorf("HTTP %d", r.value.status_code);
  return {};
}

const char* Symbol(checkup::Level l) {
  switch (l) {
    case checkup::Level::kOK:
      return "✓";
    case checkup::Level::kInfo:
      return "·";
    case checkup::Level::kWarn:
      return "!";
    case checkup::Level::kBad:
      return "✗";
  }
  // Reached only for a value outside the listed levels.
  return "·";
}

void PrintReport(Env& e, const DiagnoseRecord& rec, const std::vector<std::string>& names) {
  const checkup::Report& rep = rec.Checkup;
  e.Printf("一键体检：%s\n", rep.Verdict);
  if (!rep.Next.empty()) e.Printf("下一步：%s\n", rep.Next);
  for (const checkup::Check& c : rep.Checks) {
    e.Printf("  %s %s：%s\n", Symbol(c.Level), c.Name, c.Detail);
    // Advice is printed only for levels at or above kWarn, so an info check keeps its advice out
    // of the text report.
    if (!c.Advice.empty() && c.Level >= checkup::Level::kWarn) {
      e.Printf("      建议：%s\n", c.Advice);
    }
  }
  e.Printf("\n%s\n\n", lib::Verbatim{rec.Status.Summary()});
  // at() cannot throw here: the lookup loop gave every name an entry.
  for (const std::string& name : names) e.Printf("DNS %s：%s\n", name, rec.DNS.at(name));
  if (rec.Test) e.Printf("\n%s\n", rec.Test->Message);
}

lib::Error RunDiagnose(Env& e, const lib::Context& parent, const DiagnoseOptions& o,
                       const std::vector<std::string>& args) {
  // All flag checks come before the daemon is contacted, so a bad flag never touches the daemon or
  // resolver; port 0 means no TCP test.
  if (o.timeout.count() <= 0) return lib::Error::New("--timeout must be positive");
  if (o.port < 0 || o.port > 65535) return lib::Error::New("--port must be 0–65535");
  if (o.port > 0 && args.empty()) return lib::Error::New("--port requires a peer");
  const lib::Context ctx = lib::WithTimeout(parent, o.timeout);

  lib::Result<ipnserver::Client> c = e.DaemonClient(o.socket);
  if (c.err) return c.err;
  const ipnserver::Client& client = c.value;
  lib::Result<ipn::Status> st = client.Status(ctx);
  if (st.err) return st.err;
  DiagnoseRecord rec;
  rec.Status = clientview::Build(&st.value);
  // Not checked here: on error the control URL below is empty and the checkup still runs.
  lib::Result<ipn::Prefs> prefs = client.Prefs(ctx);

  // The same ping is used by the checkup and by the peer test.
  auto ping = [&client](const lib::Context& pctx, const std::string& ip) {
    return client.Ping(pctx, ip);
  };
  checkup::Input in{
      .Status = &st.value,
      .ControlURL = prefs.err ? "" : prefs.value.ControlURL,
      .LookupHost = e.lookup_host,
      .FetchHealth = FetchHealth,
      .Ping = ping,
      .Netcheck = [&client](const lib::Context& nctx) { return client.Netcheck(nctx); }};
  rec.Checkup = checkup::Run(ctx, in);

  // The built-in host is always first, even when not connected.
  std::vector<std::string> names = {checkup::hostOf(buildinfo::kDefaultControlURL)};
  if (rec.Status.Connected && !rec.Status.DNSName.empty()) names.push_back(rec.Status.DNSName);
  for (const std::string& name : names) {
    lib::Result<std::vector<std::string>> r =
        e.lookup_host(lib::WithTimeout(ctx, kNameTimeout), name);
    // A failed lookup stores a fixed message; the resolver's error text is dropped.
    rec.DNS[name] =
        r.err ? "解析失败：请检查系统 DNS 设置与 Quelmo DNS 健康信息" : lib::Join(r.value, ", ");
  }

  if (!args.empty()) {
    lib::Result<clientview::TestResult> t =
        clientview::Test(ctx, args.front(), static_cast<int>(o.port), ping, rec.Status);
    // A failing peer test returns its error and discards the checkup already gathered.
    if (t.err) return t.err;
    rec.Test = std::move(t.value);
  }
  if (o.json) return e.PrintJSON(rec);
  PrintReport(e, rec, names);
  return {};
}

}  // namespace

CommandPtr NewDiagnoseCommand(Env& e) {
  auto o = std::make_shared<DiagnoseOptions>();
  auto fs = e.NewFlagSet("quelmo diagnose");
  e.AddSocketFlag(*fs, o->socket);
  fs->BoolVar(o->json, "json", false, JSONFlagHelp("a safe connectivity report"));
  fs->IntVar(o->port, "port", 0, "optional TCP service port to test");
  fs->DurationVar(o->timeout, "timeout", std::chrono::seconds(15), "maximum diagnostic duration");
  return NewCommand(
      e,
      {.name = "diagnose",
       .usage = "quelmo diagnose [peer] [--port=443] [--json]",
       .short_help = "Explain status, verify DNS and optionally test a peer or TCP service.",
       .flags_after_args = true,
       .args = ArgRule::Count(0, 1, "diagnose accepts at most one peer")},
      fs, o, RunDiagnose);
}

}  // namespace quelmo::cli
