// The desktop app's file requests: one request in, one result out, with
// progress reported as files move.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "clientfiles/progress.h"
#include "clientfiles/request.h"
#include "filedrop/entry.h"
#include "ipn/ipnserver/client.h"
#include "lib/context.h"
#include "lib/error.h"

namespace quelmo::clientfiles {

// The daemon operations the requests use: targets, inbox, received files and
// the transfer queue, all offered by the local API client.
using Client = ipnserver::Client;

// Runs one request. Keeps no state between calls; `progress` may be empty.
lib::Result<Result> Run(const lib::Context& ctx, const Client& client, ProgressFunc progress,
                        const Request& req);

// Saves one inbox item into `dir` under its name or the first free
// "name (n).ext", reporting the bytes copied so far. A file that is not
// complete, flushed and closed is deleted.
lib::Result<std::string> saveOne(const lib::Context& ctx, const Client& client,
                                 const std::string& dir, const filedrop::Entry& item,
                                 const std::function<void(int64_t)>& report);

}  // namespace quelmo::clientfiles
