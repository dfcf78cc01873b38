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
// marked apart from any a child prints (with a note when the system log
// dropped the message).
std::vector<std::string> audit_start(size_t products, size_t packages, size_t system_packages);
// UNIT (a product and its version, or a group of packages) has ended; a
// STATUS of 0 is success, ERR as for audit_how. Returns the log's note when
// the system log dropped its first message here, else nothing.
std::vector<std::string> audit_unit(const std::string &unit, int status, int err);
// The removal is over: the last message; returns the log's foot (after such
// a note, and one that says the output of processes left behind by the
// scripts is not recorded from here on when OUTPUT_LEFT). OUTCOME is
// "success" or says what stopped it. LEFT: what of the suite is still on the
// disk, lines for the foot and RECORD for the system log.
std::vector<std::string> audit_finish(const std::string &outcome, bool output_left,
                                      const std::vector<std::string> &left,
                                      const std::string &left_record);

// The log's lines that begin with "# " are ours: a child's line that begins
// so, or with the escape itself, is written with the escape in front.
const char log_escape = '\\';
bool log_escape_needed(const char *line, size_t size);

#endif
