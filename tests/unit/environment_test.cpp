// The variables no child may see, and the LANGUAGE entries that could lead
// gettext to a catalog outside its directory.
#include "environment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct VariableCase {
  const char *entry;
  bool unsafe;
};

TEST(UnsafeVariable, ByNamePrefixOrFunctionValue) {
  const VariableCase cases[] = {
      {"BASH_ENV=/home/u/.bashrc", true},
      {"ENV=/home/u/.shrc", true},
      {"IFS=/", true},
      {"PYTHONPATH=/home/u", true},
      {"PERL5OPT=-d", true},
      {"TERMINFO_DIRS=/home/u/ti", true},
      {"LD_PRELOAD=/home/u/x.so", true},
      {"LD_LIBRARY_PATH=", true},
      {"BASH_FUNC_rm%%=() {  :; }", true},
      {"rm=() { :; }", true},
      {"ENV", true},
      // Names that only begin or end like an unsafe one.
      {"ENVIRONMENT=x", false},
      {"MY_ENV=x", false},
      {"OLD_LD_PRELOAD=x", false},
      {"BASH=/bin/bash", false},
      {"PATH=/usr/bin:/bin", false},
      {"HOME=/root", false},
      {"DISPLAY=:0", false},
      {"LANG=de_DE.UTF-8", false},
      {"NOTE=() without a brace", false},
  };
  for (const VariableCase &c : cases)
    EXPECT_EQ(unsafe_variable(c.entry), c.unsafe) << c.entry;
}

TEST(SafeLanguage, EntriesWithASlashGo) {
  const std::pair<std::string, std::string> cases[] = {
      {"de:fr", "de:fr"},        {"../../../../home/u/planted:de", "de"},
      {"de:/tmp/x:fr", "de:fr"}, {"/tmp/x", ""},
      {"de::fr:", "de:fr"},      {"", ""},
  };
  for (const auto &[language, kept] : cases)
    EXPECT_EQ(safe_language(language), kept) << language;
}

} // namespace
