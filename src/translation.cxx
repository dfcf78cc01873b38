// The program in the user's language: where its catalogs are, and printf
// formats from them that take exactly the arguments the code passes (a
// planted catalog must not make a format read what is not there).
#include "translation.h"
#include "suite-paths.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The conversions of a printf format, each as its argument number and its
// flags, width and letter; false for one that is not a plain number or text
// conversion (%n, %p, a "*" width) or for positional and plain mixed.
bool conversions_of(const char *format, std::vector<std::string> &found) {
  int next = 1;
  bool positional = false, plain = false;
  for (const char *p = strchr(format, '%'); p != nullptr; p = strchr(p, '%')) {
    p++;
    if (*p == '%') {
      p++;
      continue;
    }
    const char *digits = p;
    int arg = 0;
    while (isdigit(static_cast<unsigned char>(*p)) != 0 && arg < 1000)
      arg = arg * 10 + (*p++ - '0');
    if (*p == '$' && p > digits) {
      positional = true;
      p++;
    } else {
      p = digits;
      arg = next++;
      plain = true;
    }
    size_t spec = strspn(p, "-+ #0123456789.hlLjzt");
    if (p[spec] == '\0' || strchr("sdiuxXc", p[spec]) == nullptr)
      return false;
    found.push_back(std::to_string(arg) + "$" + std::string(p, spec + 1));
    p += spec + 1;
  }
  return !(positional && plain);
}

// PATH up to and with its last slash.
std::string directory_of(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash != nullptr ? std::string(path, static_cast<size_t>(slash - path) + 1) : "";
}

} // namespace

std::string program_dir(const char *argv0) {
  char exe[1024];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = '\0';
    return directory_of(exe);
  }
  // A relative name would be looked up in the current directory, which
  // whoever started us chose.
  return argv0 != nullptr && argv0[0] == '/' ? directory_of(argv0) : "";
}

void bind_catalog(const std::string &dir) {
  struct stat st;
  char *cwd = getcwd(nullptr, 512);
  if (cwd == nullptr && !dir.empty() && stat(dir.c_str(), &st) == 0) {
    // Where even that fails, the program goes on where it is.
    int ignored = chdir(dir.c_str());
    (void)ignored;
  }
  free(cwd);
  setlocale(LC_ALL, "");
  char localedir[1024];
  snprintf(localedir, sizeof localedir, "%slocale", dir.c_str());
  const char *chosen = localedir;
  if (dir.empty() || access(localedir, F_OK) != 0 || stat(localedir, &st) != 0)
    chosen = suite_locale_dir;
  bindtextdomain("tuv", chosen);
  textdomain("tuv");
  bind_textdomain_codeset("tuv", "UTF-8");
}

void set_gettext(char **argv) {
  bind_catalog(program_dir(argv[0]));
}

bool same_conversions(const char *english, const char *translated) {
  std::vector<std::string> want, got;
  if (!conversions_of(english, want) || !conversions_of(translated, got))
    return false;
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  return want == got;
}

const char *tr_format(const char *english) {
  const char *translated = gettext(english);
  return same_conversions(english, translated) ? translated : english;
}

const char *tr_plural(const char *one, const char *many, unsigned long n) {
  const char *english = n == 1 ? one : many;
  const char *translated = ngettext(one, many, n);
  return same_conversions(english, translated) ? translated : english;
}
