// Fault stand-ins for black-box runs: one server per fault on 127.0.0.1, each
// answering every request with its fault, and a port that refuses connections.
// Prints "<fault> 127.0.0.1:<port>" per server and runs until killed.
//
//   quelmo-faults [--inbox=NAME:SIZE]
//
// With --inbox the inbox lists NAME of SIZE bytes, so the fault meets its
// download instead.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/fault_modes.h"
#include "testing/inbox_item_flag.h"
#include "testing/raw_server.h"
#include "testing/stop_signals.h"

int main(int argc, char** argv) {
  std::optional<quelmo::testing::InboxItemFlag> inbox;
  for (int i = 1; i < argc; i++) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--inbox=") && (inbox = quelmo::testing::ParseInboxItemFlag(arg.substr(8))))
      continue;
    std::fprintf(stderr, "quelmo-faults: unknown argument \"%s\" (flags: --inbox=NAME:SIZE)\n",
                 argv[i]);
    return 2;
  }
  quelmo::testing::StopSignals stop;
  // A client that goes away mid-answer must not end the program.
  std::signal(SIGPIPE, SIG_IGN);

  // Bound but never listening: connecting is refused, and no other program can
  // take the port meanwhile.
  namespace asio = boost::asio;
  asio::io_context ioc;
  asio::ip::tcp::socket refusing(ioc);
  refusing.open(asio::ip::tcp::v4());
  refusing.bind({asio::ip::make_address("127.0.0.1"), 0});
  std::printf("refused 127.0.0.1:%d\n", refusing.local_endpoint().port());

  std::vector<std::unique_ptr<quelmo::testing::RawServer>> servers;
  for (const std::string& mode : quelmo::testing::FaultModes()) {
    servers.push_back(
        std::make_unique<quelmo::testing::RawServer>(*quelmo::testing::FaultScript(mode, inbox)));
    std::printf("%s %s\n", mode.c_str(), servers.back()->address().c_str());
  }
  std::fflush(stdout);

  stop.Wait();
  return 0;
}
