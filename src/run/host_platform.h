#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace tl {

// The real machine. Chooses the terminal back end (ncursesw) when standard input
// and output are terminals and TERM is known and not "dumb", and the stream back
// end otherwise. Installs the signal handlers; leaves the terminal as it was found,
// with the program's last screen printed into it.
class HostPlatform {
 public:
  // base_dir is the directory the program sees as its current one ("" = the
  // process's own).
  explicit HostPlatform(const std::string& base_dir = "");
  ~HostPlatform();
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  Platform& platform();
  // Ends the display: restores the terminal and leaves the last screen visible.
  void finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tl
