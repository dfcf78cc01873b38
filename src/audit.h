// The record of who removed what, and when: the uninstall log's head and
// foot, and the messages to the system log.
#ifndef AUDIT_H
#define AUDIT_H

#include <cstddef>
#include <string>
#include <vector>

// How a unit ended, in English whatever the locale: from its wait status
// (or a status below 0 of our own) and the errno that kept it from starting.
std::string audit_how(int status, int err);
// The removal begins: the first message; returns the log's head, its lines
// marked apart from any a child prints.
std::vector<std::string> audit_start(size_t products, size_t packages, size_t system_packages);
// UNIT (a product and its version, or a group of packages) has ended; a
// STATUS of 0 is success, ERR as for audit_how.
void audit_unit(const std::string &unit, int status, int err);
// The removal is over: the last message; returns the log's foot. OUTCOME is
// "success" or says what stopped it.
std::string audit_finish(const std::string &outcome);

#endif
