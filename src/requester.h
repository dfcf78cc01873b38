// Who asked for the removal: the user pkexec or sudo ran us for. Their
// variables come from whoever started us, so they are read strictly.
#ifndef REQUESTER_H
#define REQUESTER_H

#include <sys/types.h>

// A uid as pkexec and sudo write it: decimal digits only, below 2^32 - 1
// ((uid_t)-1 means no user). False for anything else: a sign, spaces, a
// value that would wrap round to root.
bool parse_uid(const char *text, uid_t &uid);
// PKEXEC_UID, else SUDO_UID, each parsed strictly; *from names the one
// used. False when neither holds a uid.
bool requester_uid(uid_t &uid, const char **from);

#endif
