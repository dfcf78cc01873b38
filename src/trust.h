// Whether a removal script may be run as root.
#ifndef TRUST_H
#define TRUST_H

#include <string>
#include <sys/stat.h>

// Why the removal script open on FD, found at PATH, could have been changed
// by another user than root (translated), or "" when only root could have.
std::string script_distrust(int fd, const char *path);

// Why the absolute PATH could be made to lead elsewhere by another user than
// root (translated): a directory in which one of its names is looked up,
// through every symbolic link, is not root's alone, or it does not lead to a
// file. "" when only root could change where it leads, with *FILE the
// file's status.
std::string path_distrust(const char *path, struct stat *file);

#endif
