// Whether a removal script may be run as root.
#ifndef TRUST_H
#define TRUST_H

#include <string>

// Why the removal script open on FD, found at PATH, could have been changed
// by another user than root (translated), or "" when only root could have.
std::string script_distrust(int fd, const char *path);

#endif
