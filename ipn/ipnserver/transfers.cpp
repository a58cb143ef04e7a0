/*
 * File-transfer calls of the daemon client: queuing a file or a piece of text for a device,
 * reading the queue and its policy, acting on one task, and setting the policy. Queuing streams
 * the raw body through DoRaw, with name, peer and the text flag in the query string. The other
 * calls go through Do with JSON bodies. QueueTransferText is QueueTransfer with a generated name
 * and the text held in memory.
 */
#include "filetransfer/id.h"
#include "ipn/ipnserver/client.h"

namespace quelmo::ipnserver {

lib::Result<filetransfer::Task> Client::QueueTransfer(const lib::Context& ctx,
                                                      std::string_view device,
                                                      std::string_view name, lib::Reader& body,
                                                      int64_t size, bool text) const {
  // Name and peer travel in the query because the request body is the file's raw bytes.
  Query query = {{"name", std::string(name)}, {"peer", std::string(device)}};
  // text=1 is added only for text transfers, so a file request carries just name and peer.
  if (text) query.emplace_back("text", "1");
  filetransfer::Task task;
  // The size goes to DoRaw alongside the reader; QueueTransferText passes the text's byte count.
  lib::Error e = DoRaw(ctx, "PUT", "/localapi/file/tasks?" + EncodeQuery(std::move(query)), &body,
                       size, &task);
  return {std::move(task), e};
}

lib::Result<filetransfer::Task> Client::QueueTransferText(const lib::Context& ctx,
                                                          std::string_view device,
                                                          std::string_view text) const {
  // The name is a fixed prefix, then the first eight characters of a new transfer ID, then .txt.
  const std::string name = "文字 " + filetransfer::ID().substr(0, 8) + ".txt";
  lib::StringReader body{std::string(text)};
  // text.size() counts bytes, not characters, which matches what the body reader holds.
  return QueueTransfer(ctx, device, name, body, static_cast<int64_t>(text.size()), true);
}

lib::Result<TransferSnapshot> Client::Transfers(const lib::Context& ctx) const {
  TransferSnapshot snapshot;
  lib::Error e = Do(ctx, "GET", "/localapi/file/tasks", nullptr, &snapshot);
  return {std::move(snapshot), e};
}

lib::Error Client::TransferAction(const lib::Context& ctx, std::string_view id,
                                  std::string_view action) const {
  // TaskAction takes action first and id second; swapping these arguments would send each value in
  // the other's field.
  return Do(ctx, "POST", "/localapi/file/tasks/action",
            TaskAction{std::string(action), std::string(id)}, nullptr);
}

lib::Error Client::SetTransferPolicy(const lib::Context& ctx,
                                     const filetransfer::Policy& policy) const {
  // Neither this call nor TransferAction expects an answer body, so nullptr is passed for it.
  return Do(ctx, "POST", "/localapi/file/policy", policy, nullptr);
}

}  // namespace quelmo::ipnserver
