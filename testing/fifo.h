// A named pipe for tests of code that must never wait on one. Whoever is
// still stuck opening it after `patience` is let go (its other end is opened,
// and what a writer sends is drained), so that a faulty run ends in a failed
// check rather than a hung test.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "lib/duration.h"

namespace quelmo::testing {

class Fifo {
 public:
  Fifo(std::string path, lib::Duration patience);
  // Stops watching; the pipe itself stays where it is.
  ~Fifo();
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  // False when the pipe could not be made.
  bool ok() const { return ok_; }

 private:
  void Release();

  std::string path_;
  bool ok_ = false;
  std::mutex mu_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread rescuer_;
};

// Reads a pipe on its own thread from when it is made until it is destroyed:
// a reader for a writer to find.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path);
  ~FifoReader();
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  bool ok() const { return fd_ >= 0; }
  // What came through so far.
  std::string Received();

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::string received_;
  std::thread thread_;
};

}  // namespace quelmo::testing
