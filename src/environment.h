// What the program keeps of the environment it was started with.
#ifndef ENVIRONMENT_H
#define ENVIRONMENT_H

#include <string>
#include <sys/types.h>

// Whether ENTRY ("NAME=value") makes a shell, an interpreter or the loader
// run code or read files of the caller's choosing.
bool unsafe_variable(const char *entry);
// Takes every unsafe variable out of the environment: none of our children
// (scripts, rpm and its scriptlets, the queries' shells) may see one.
void drop_unsafe_variables();
// LANGUAGE without the entries that hold a "/" (a path to a catalog).
std::string safe_language(const std::string &language);
// Locale settings that name a path are dropped, LANGUAGE keeps its other
// entries; before setlocale and the catalog's binding.
void drop_path_locales();
// Whether root may read PATH as the Xauthority file that the user OWNER
// gave: absolute, a regular file itself (no link), owned by OWNER or root,
// writable by its owner alone, and of a cookie file's size.
bool safe_xauthority(const char *path, uid_t owner);
// XAUTHORITY dropped unless it is safe for the user who asked for the
// removal (root alone when none did), or for the user who runs the program.
void drop_unsafe_xauthority();

#endif
