// Threads and manual-reset events: what the mission loader needs of the machine. A thread
// runs one function and is joined by its owner (never detached); an event stays signalled
// until it is reset and is only ever tested, never waited on.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

class plThread {
 public:
  plThread() = default;
  ~plThread() { Join(); }
  plThread(const plThread&) = delete;
  plThread& operator=(const plThread&) = delete;

  // Starts the function on a new thread; false when one is still running or joinable, or
  // the system refuses a thread.
  bool Start(std::function<int()> body);
  // Waits for the thread to end (nothing when none was started); the function's result, or
  // -1 when there was no thread.
  int Join();
  bool Joinable() const { return thread_.joinable(); }

 private:
  std::thread thread_;
  int result_ = -1;
};

class plEvent {
 public:
  void Set() { signalled_.store(true, std::memory_order_release); }
  void Reset() { signalled_.store(false, std::memory_order_release); }
  // Tested without waiting: what the other thread wrote before Set is visible after a true.
  bool IsSet() const { return signalled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> signalled_{false};
};
