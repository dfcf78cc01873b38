// The program in the user's language: its catalogs found and bound, and
// translated printf formats checked before use. Every unit that shows a
// text uses these; they use nothing of the others.
#ifndef TRANSLATION_H
#define TRANSLATION_H

#include <string>

// Binds the catalogs beside the program (argv[0]'s directory, as the
// running executable knows it) or else the installed ones.
void set_gettext(char **argv);
// The running program's directory, with its separator; "" when unknown.
std::string program_dir(const char *argv0);
// Locale set-up with the catalogs of DIR (a directory with its separator)
// or, when DIR is "" or has none, the installed ones.
void bind_catalog(const std::string &dir);
// Whether TRANSLATED takes the arguments of the printf format ENGLISH.
bool same_conversions(const char *english, const char *translated);
// The translation of a printf format, or ENGLISH when it would take other
// arguments than the code passes.
const char *tr_format(const char *english);
// As tr_format, the form for the count N of a text with plural forms (ONE,
// MANY in English).
const char *tr_plural(const char *one, const char *many, unsigned long n);

#endif
