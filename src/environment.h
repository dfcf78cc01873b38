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
// The Xauthority file at PATH that the user OWNER gave, open for reading,
// when root may read it: absolute, a regular file itself (no link), owned by
// OWNER or root, writable by its owner alone (its ACL too, whose mask the
// group's bits show), and of a cookie
// file's size; -1 otherwise.
int open_xauthority(const char *path, uid_t owner);
// As root, XAUTHORITY replaced by a private copy of the file, read once
// here, when the file is fit for the user who asked for the removal (root
// alone when none did); dropped otherwise. Left as it is for a user.
void keep_xauthority_copy();

#endif
