// One removal at a time.
#ifndef LOCK_H
#define LOCK_H

#include <string>
#include <sys/types.h>

// Takes the suite's removal lock and holds it until the process ends. When
// another instance holds it, or it cannot be taken, an alert says so and
// the process ends with status 1, having touched nothing.
void take_removal_lock();

// The process that holds an flock on the file DEV/INO as LOCKS (the text of
// /proc/locks) says, 0 when none is named.
pid_t lock_holder(const std::string &locks, dev_t dev, ino_t ino);

#endif
