// One running program per lock file. The first process that takes the lock holds it for as long
// as it lives, however it ends: the system drops it with the process, so a program killed with
// SIGKILL leaves nothing behind that blocks the next start. Every other attempt meanwhile is
// refused at once, never made to wait. The holder's process id is written into the file, so that
// a refused start can name the holder.
//
// An interface of its own, free of system types, so that another system can have its own
// implementation: instance_lock_posix.cpp (flock on a file kept open) and
// instance_lock_windows.cpp (LockFileEx on a handle kept open).
#pragma once

#include <memory>
#include <string>

namespace veloria::base {

// A lock held; destroying it releases it.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
};

struct LockAttempt {
  enum class Outcome { taken, held_elsewhere, failed };
  Outcome outcome = Outcome::failed;
  std::unique_ptr<InstanceLock> lock;  // taken: the lock, held until it is destroyed
  long holder = 0;    // held_elsewhere: the process id the holder wrote, 0 when none is there yet
  std::string error;  // failed: what went wrong, for a one-line report
};

// Takes the lock at `path`, creating the file (mode 0600) and any missing folder on the way to it
// (mode 0700). Any thread; the lock is not inherited by programs the holder starts.
LockAttempt take_instance_lock(const std::string& path);

}  // namespace veloria::base
