// One removal at a time.
#ifndef LOCK_H
#define LOCK_H

// Takes the suite's removal lock and holds it until the process ends. When
// another instance holds it, or it cannot be taken, an alert says so and
// the process ends with status 1, having touched nothing.
void take_removal_lock();

#endif
