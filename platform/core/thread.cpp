// Threads of the platform layer on std::thread.
#include "plThread.h"

#include <system_error>

bool plThread::Start(std::function<int()> body) {
  // A thread whose body has returned stays joinable, so Start refuses until Join.
  if (thread_.joinable() || !body) return false;
  result_ = -1;
  try {
    thread_ = std::thread([this, body = std::move(body)] { result_ = body(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

int plThread::Join() {
  if (!thread_.joinable()) return -1;
  thread_.join();
  // The join orders the worker's write to result_ before this read.
  return result_;
}
