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

// Notes WINDOW, our main window, in the lock file after our process id, so
// that a second instance raises that window and no other.
void note_lock_window(unsigned long window);

// The window the lock file's TEXT names for the holder PID: 0 unless its
// first line is PID and its second a window id.
unsigned long lock_window(const std::string &text, pid_t pid);

#endif
