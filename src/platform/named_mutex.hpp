// A named, process-wide marker that another instance can see: a locked file in the user's
// runtime folder stands in for a named system mutex.
#pragma once

#include <string>

namespace tvl::platform {

class NamedMutex {
public:
  // Creates (or opens) the lock file for name and takes a shared lock on it. Never fails:
  // like a named mutex that already exists, an unusable file does not stop the start.
  explicit NamedMutex(const std::string& name);
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // True when another live process held the same name when this one was made.
  bool already_existed() const { return already_existed_; }

private:
  int fd_ = -1;
  bool already_existed_ = false;
};

// Creates the named mutex and keeps it until the process ends; true when another running process
// already held it.
bool create_process_mutex(const std::string& name);

} // namespace tvl::platform
