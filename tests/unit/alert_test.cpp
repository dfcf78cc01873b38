// An alert's text is broken into lines a person reads at a glance and a
// screen holds: at spaces, a long path after its slashes, a long word where
// it must, counting characters rather than bytes.
#include "alert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string repeat(const std::string &s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; i++)
    out += s;
  return out;
}

struct WrapCase {
  const char *what;
  std::string text;
  size_t width;
  std::string wrapped;
};

TEST(WrapText, LinesOfAtMostTheWidth) {
  const WrapCase cases[] = {
      {"short", "No software found to remove!", 60, "No software found to remove!"},
      {"empty", "", 60, ""},
      {"own line breaks kept", "First line\nSecond line", 60, "First line\nSecond line"},
      {"at spaces", "aaaa bbbb cccc dddd", 9, "aaaa bbbb\ncccc dddd"},
      {"a path after its slashes",
       "Unable to open the removal script "
       "/etc/opt/tarvel/software/tarvel-network-agent-legacy-compatibility-layer.remove: "
       "Permission denied",
       60,
       "Unable to open the removal script /etc/opt/tarvel/software/\n"
       "tarvel-network-agent-legacy-compatibility-layer.remove:\nPermission denied"},
      {"a word without a slash, where it must", std::string(130, 'x'), 60,
       std::string(60, 'x') + "\n" + std::string(60, 'x') + "\n" + std::string(10, 'x')},
      {"characters, not bytes",
       "Программа удаления должна быть запущена от имени суперпользователя root", 30,
       "Программа удаления должна быть\nзапущена от имени\nсуперпользователя root"},
      {"a long word cut by characters, not bytes", repeat("ж", 70), 60,
       repeat("ж", 60) + "\n" + repeat("ж", 10)},
  };
  for (const WrapCase &c : cases)
    EXPECT_EQ(wrap_text(c.text, c.width), c.wrapped) << c.what;
}

} // namespace
