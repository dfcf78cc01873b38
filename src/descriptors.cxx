#include "descriptors.h"

#include <cstdlib>
#include <dirent.h>

namespace {

const char fd_dir[] = "/proc/self/fd";

} // namespace

std::set<int> open_descriptors() {
  std::set<int> fds;
  DIR *dir = opendir(fd_dir);
  if (dir == nullptr)
    return fds;
  // Not the listing's own, whose number the next descriptor may take.
  while (const dirent *entry = readdir(dir))
    if (entry->d_name[0] != '.' && atoi(entry->d_name) != dirfd(dir))
      fds.insert(atoi(entry->d_name));
  closedir(dir);
  return fds;
}

std::string descriptor_path(int fd) {
  return std::string(fd_dir) + "/" + std::to_string(fd);
}
