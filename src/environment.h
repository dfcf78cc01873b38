// What the program keeps of the environment it was started with.
#ifndef ENVIRONMENT_H
#define ENVIRONMENT_H

#include <string>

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

#endif
