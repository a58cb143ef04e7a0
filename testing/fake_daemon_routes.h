// The stand-in daemon's routes come in families, one file each; a family
// registers its handlers on the daemon through one hook, listed in
// kRouteFamilies.
#pragma once

#include <cstddef>
#include <string>

#include "testing/fake_daemon.h"

namespace quelmo::testing {

using RouteFamily = void (*)(FakeDaemon& daemon);

void AddStatusRoutes(FakeDaemon& daemon);       // status, preferences, settings
void AddUpDownRoutes(FakeDaemon& daemon);       // up, down, logout
void AddDiagnosticsRoutes(FakeDaemon& daemon);  // netcheck, ping
void AddNodeRoutes(FakeDaemon& daemon);         // serve, certificate, update
void AddFileRoutes(FakeDaemon& daemon);         // file targets, inbox, transfers

inline constexpr RouteFamily kRouteFamilies[] = {
    AddStatusRoutes, AddUpDownRoutes, AddDiagnosticsRoutes, AddNodeRoutes, AddFileRoutes,
};

// Streamed answers are written in pieces of this size.
inline constexpr size_t kChunk = 64 * 1024;

void ReplyJSON(httplib::Response& res, const Json& value, int status = 200);
void ReplyAck(httplib::Response& res);
void ReplyError(httplib::Response& res, int status, const std::string& message);
// The request body as JSON, or a 400 answer and false.
bool ParseBody(const httplib::Request& req, httplib::Response& res, Json& out);

// Answers a GET with one member of the state.
FakeDaemon::Handler ReadMember(FakeDaemon& daemon, Json DaemonState::*member);

// A status read of a node that is Starting moves it on towards Running.
void AdvanceStarting(DaemonState& s);

}  // namespace quelmo::testing
