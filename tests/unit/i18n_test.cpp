// The program in the user's language: the catalogs compiled from po/ into
// <build>/locale, found through set_gettext the way the program finds them,
// seen on the window's widgets and on the labels the removal engine sets.

// First: the window's header brings in Xlib, whose macros break GoogleTest's.
#include <gtest/gtest.h>

#include "gui-common.h"
#include "links.h"
#include "outcome.h"
#include "pane-text.h"
#include "suite-paths.h"
#include "text-list.h"
#include "translation.h"
#include "uninst-desktop.h"
#include "unit-list.h"
#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Help_View.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = TUV_SOURCE_DIR;
const fs::path kBinaryDir = TUV_BINARY_DIR;
// The built program's own path: its directory holds the catalogs.
const std::string kBuiltProgram = (kBinaryDir / "tuv-uninstall").string();

const char kFormatKey[] = "Removing %1$s (%2$d of %3$d)...";

using Catalog = std::map<std::string, std::string>;

std::string text_of(const char *s) {
  return s == nullptr ? "(null)" : s;
}

// HTML with its no-break spaces as the plain spaces a reader sees.
std::string with_spaces(std::string html) {
  for (size_t at = html.find("&nbsp;"); at != std::string::npos; at = html.find("&nbsp;", at))
    html.replace(at, 6, " ");
  return html;
}

std::string unescape(const std::string &quoted) {
  std::string out;
  for (size_t i = 0; i < quoted.size(); i++) {
    if (quoted[i] != '\\' || i + 1 == quoted.size()) {
      out += quoted[i];
      continue;
    }
    char c = quoted[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return out;
}

// The translations of a .po file, fuzzy ones left out as gettext leaves them.
Catalog read_po(const fs::path &path) {
  std::ifstream in(path);
  Catalog catalog;
  std::string msgid, msgstr, *field = nullptr;
  bool fuzzy = false, next_fuzzy = false;
  auto flush = [&] {
    if (field != nullptr && !msgid.empty() && !msgstr.empty() && !fuzzy)
      catalog[msgid] = msgstr;
    msgid.clear();
    msgstr.clear();
    field = nullptr;
  };
  const std::regex string_line(R"re(^(msgid|msgstr)?\s*"(.*)"\s*$)re");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (line.rfind("#,", 0) == 0 && line.find("fuzzy") != std::string::npos) {
      next_fuzzy = true;
    } else if (std::regex_match(line, m, string_line)) {
      if (m[1] == "msgid") {
        flush();
        fuzzy = next_fuzzy;
        next_fuzzy = false;
        field = &msgid;
      } else if (m[1] == "msgstr") {
        field = &msgstr;
      }
      if (field != nullptr)
        *field += unescape(m[2]);
    }
  }
  flush();
  return catalog;
}

std::vector<std::string> linguas() {
  std::ifstream in(kSourceDir / "po" / "LINGUAS");
  std::vector<std::string> langs;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#')
      langs.push_back(line);
  return langs;
}

// The text as the user sees it: the translation, or the key itself.
std::string tr(const Catalog &catalog, const std::string &key) {
  auto it = catalog.find(key);
  return it == catalog.end() ? key : it->second;
}

// Fills a positional format by hand, so the expectation does not come from
// the printf family under test.
std::string fill(std::string format, const std::string &name, int step, int count) {
  for (const auto &[mark, value] :
       {std::pair{"%1$s", name}, std::pair{"%2$d", std::to_string(step)},
        std::pair{"%3$d", std::to_string(count)}}) {
    size_t at = format.find(mark);
    if (at != std::string::npos)
      format.replace(at, 4, value);
  }
  return format;
}

// The same for a format of two strings.
std::string fill(std::string format, const std::string &first, const std::string &second) {
  for (const auto &[mark, value] : {std::pair{"%1$s", first}, std::pair{"%2$s", second}}) {
    size_t at = format.find(mark);
    if (at != std::string::npos)
      format.replace(at, 4, value);
  }
  return format;
}

int run(const std::vector<std::string> &argv) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char *> args(argv.size() + 1, nullptr);
    std::transform(argv.begin(), argv.end(), args.begin(),
                   [](const std::string &a) { return const_cast<char *>(a.c_str()); });
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// ---- Set-up shared by all tests: locales, test catalog, display -----------

struct LocaleSource {
  const char *name;
  const char *input;
  const char *charmap;
};

// Generated privately (LOCPATH), so the host's locale list is left alone.
const LocaleSource kLocales[] = {
    {"de_DE.UTF-8", "de_DE", "UTF-8"}, {"fr_FR.UTF-8", "fr_FR", "UTF-8"},
    {"ru_RU.UTF-8", "ru_RU", "UTF-8"}, {"ru_RU.KOI8-R", "ru_RU", "KOI8-R"},
    {"es_ES.UTF-8", "es_ES", "UTF-8"},
};

// A translation that puts the step before the product.
const char kSwappedFormat[] = "Schritt %2$d von %3$d: %1$s wird entfernt...";

fs::path ScratchDir;
std::map<std::string, Catalog> Catalogs; // by language; "" has none
Catalog SwappedCatalog;
std::string SwappedProgram;

class I18nSetup : public ::testing::Environment {
public:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "tuv-i18n-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    ScratchDir = templ;
    ASSERT_NO_FATAL_FAILURE(make_locales());
    ASSERT_NO_FATAL_FAILURE(make_swapped_catalog());
    for (const std::string &lang : linguas()) {
      Catalogs[lang] = read_po(kSourceDir / "po" / (lang + ".po"));
      ASSERT_FALSE(Catalogs[lang].empty()) << "no translations read from po/" << lang << ".po";
      ASSERT_TRUE(fs::exists(kBinaryDir / "locale" / lang / "LC_MESSAGES" / "tuv.mo"))
          << "the build did not compile po/" << lang << ".po";
    }
    Catalogs[""] = {};
    unsetenv("LANGUAGE");
    unsetenv("LANG");
    fl_open_display();
  }

  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(ScratchDir, ignored);
  }

private:
  static void make_locales() {
    const fs::path dir = ScratchDir / "locales";
    fs::create_directories(dir);
    // localedef takes seconds per locale; run them side by side.
    std::vector<pid_t> pids;
    for (const LocaleSource &l : kLocales) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        const std::string out = (dir / l.name).string();
        execlp("localedef", "localedef", "-i", l.input, "-f", l.charmap, out.c_str(),
               static_cast<char *>(nullptr));
        _exit(127);
      }
      pids.push_back(pid);
    }
    for (pid_t pid : pids)
      waitpid(pid, nullptr, 0);
    setenv("LOCPATH", dir.c_str(), 1);
    // localedef's status also counts warnings; what matters is that the locale loads.
    for (const LocaleSource &l : kLocales) {
      locale_t loc = newlocale(LC_ALL_MASK, l.name, nullptr);
      ASSERT_NE(loc, nullptr) << "locale " << l.name
                              << " could not be generated (package locales installed?)";
      freelocale(loc);
    }
  }

  static void make_swapped_catalog() {
    const fs::path bin = ScratchDir / "swapped";
    const fs::path messages = bin / "locale" / "de" / "LC_MESSAGES";
    fs::create_directories(messages);
    const fs::path po = ScratchDir / "swapped.po";
    std::ofstream(po) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                      << "#, c-format\nmsgid \"" << kFormatKey << "\"\nmsgstr \"" << kSwappedFormat
                      << "\"\n";
    ASSERT_EQ(run({"msgfmt", "--check-format", "-o", (messages / "tuv.mo").string(), po.string()}),
              0);
    SwappedCatalog = read_po(po);
    ASSERT_EQ(SwappedCatalog.count(kFormatKey), 1U);
    SwappedProgram = (bin / "tuv-uninstall").string();
  }
};

::testing::Environment *const kSetup = ::testing::AddGlobalTestEnvironment(new I18nSetup);

// The catalog set-up of main, as if the program lay at PROGRAM, under the
// locale the environment names.
void start_in(const std::string &locale, const std::string &program) {
  setenv("LC_ALL", locale.c_str(), 1);
  bind_catalog(findMypath(program.c_str()));
  ASSERT_EQ(text_of(setlocale(LC_MESSAGES, nullptr)), locale) << "the locale did not take";
}

// ---- The window ------------------------------------------------------------

struct Shown {
  const char *what;
  std::string key;
  std::string text;
};

std::vector<Shown> window_texts() {
  std::vector<std::string> checks;
  for (int i = 0; i < Pane[0]->children(); i++)
    if (dynamic_cast<Fl_Check_Button *>(Pane[0]->child(i)) != nullptr)
      checks.push_back(text_of(Pane[0]->child(i)->label()));
  checks.resize(2, "(missing)");
  return {
      {"window title", "Tarvel for Linux", text_of(UninstallWindow->label())},
      {"welcome text", "<h3>Removing all Tarvel products</h3>", text_of(WelcomeText->value())},
      {"first check button", "Quarantine", checks[0]},
      {"second check button", "Tarvel Antivirus settings", checks[1]},
      {"Remove", "Remove", text_of(RemoveButton->label())},
      {"Cancel", "Cancel", text_of(CancelButton->label())},
      {"progress bar", "Removing may take some time", text_of(RemovePercent->label())},
      {"removing heading", "Removing", text_of(RemovingBox->label())},
      {"details button", "Show Details", text_of(MoreInfo->label())},
      {"success OK", "OK", text_of(OKButton->label())},
      {"success text", "<h3>Removing successfully completed</h3>",
       text_of(RemovingSuccess->value())},
      {"error text",
       "<h3>Removing error</h3>\n<p>During the Tarvel for Linux uninstallation an error "
       "occurred:</p>",
       text_of(ErrorText->value())},
      {"support link", "Technical Support", text_of(SupportButton->label())},
      {"forum link", "Tarvel official forum", text_of(ForumButton->label())},
      {"error OK", "OK", text_of(ErrorOKButton->label())},
  };
}

struct WindowCase {
  const char *locale;
  const char *lang; // catalog expected to be used; "" for none
  const char *remove_label;
};

TEST(I18n, WindowTextsAreTheCatalogsOfTheLocale) {
  const WindowCase cases[] = {
      {"de_DE.UTF-8", "de", "Entfernen"},
      {"fr_FR.UTF-8", "fr", "Supprimer"},
      {"ru_RU.UTF-8", "ru", "Удалить"},
      // The catalogs are UTF-8 and so is FLTK: no conversion to the locale's charset.
      {"ru_RU.KOI8-R", "ru", "Удалить"},
      {"es_ES.UTF-8", "", "Remove"},
      {"C", "", "Remove"},
  };
  for (const WindowCase &c : cases) {
    SCOPED_TRACE(c.locale);
    ASSERT_NO_FATAL_FAILURE(start_in(c.locale, kBuiltProgram));
    Fl_Double_Window *window = make_window();
    const Catalog &catalog = Catalogs.at(c.lang);
    EXPECT_EQ(text_of(RemoveButton->label()), c.remove_label);
    for (const Shown &s : window_texts())
      EXPECT_EQ(s.text, tr(catalog, s.key)) << s.what;
    delete window;
  }
}

// Room for TEXT as WIDGET draws its label: a label inside keeps clear of
// the box's edges (4 pixels a side, the 3 the toolkit keeps for a label at
// one side and one more), one outside, above the widget, has its width;
// either way one line, unless the label wraps: then its lines fit the box.
void expect_fits(const Fl_Widget *widget, const std::string &text, const std::string &what) {
  fl_font(widget->labelfont(), widget->labelsize());
  int w = 0, h = 0;
  const bool inside =
      (widget->align() & FL_ALIGN_INSIDE) != 0 ||
      (widget->align() & (FL_ALIGN_TOP | FL_ALIGN_BOTTOM | FL_ALIGN_LEFT | FL_ALIGN_RIGHT)) == 0;
  const int room = inside ? widget->w() - Fl::box_dw(widget->box()) - 8 : widget->w();
  if ((widget->align() & FL_ALIGN_WRAP) != 0) {
    w = room;
    fl_measure(text.c_str(), w, h);
    EXPECT_LE(w, room) << what << ": \"" << text << "\" has a word wider than its box";
    EXPECT_LE(h, widget->h()) << what << ": \"" << text << "\" takes more lines than its box holds";
    return;
  }
  fl_measure(text.c_str(), w, h);
  EXPECT_LE(w, room) << what << ": \"" << text << "\"";
  EXPECT_LE(h, fl_height() + 2) << what << ": \"" << text << "\" takes more than one line";
}

void labelled_widgets(Fl_Group *group, std::vector<Fl_Widget *> &out) {
  for (int i = 0; i < group->children(); i++) {
    Fl_Widget *child = group->child(i);
    // The check buttons never appear.
    if (child->label() != nullptr && *child->label() != '\0' &&
        dynamic_cast<Fl_Check_Button *>(child) == nullptr)
      out.push_back(child);
    if (Fl_Group *inner = child->as_group())
      labelled_widgets(inner, out);
  }
}

// Every label of the window, and every one the removal sets later, fits its
// widget in every shipped language, measured as the toolkit measures it (at
// the design's own size).
TEST(I18n, EveryLabelFitsItsWidget) {
  const char *const locales[][2] = {
      {"de_DE.UTF-8", "de"}, {"fr_FR.UTF-8", "fr"}, {"ru_RU.UTF-8", "ru"}, {"C", ""}};
  for (const auto &[locale, lang] : locales) {
    SCOPED_TRACE(locale);
    ASSERT_NO_FATAL_FAILURE(start_in(locale, kBuiltProgram));
    Fl_Double_Window *window = make_window();
    std::vector<Fl_Widget *> widgets;
    labelled_widgets(window, widgets);
    ASSERT_GE(widgets.size(), 8U) << "the window's labels were not found";
    for (const Fl_Widget *widget : widgets)
      expect_fits(widget, widget->label(), "window label");
    const Catalog &catalog = Catalogs.at(lang);
    const std::pair<const char *, const Fl_Widget *> later[] = {
        {"Close", CancelButton},
        {"Hide Details", MoreInfo},
        {"Removing packages…", RemovePercent},
        {"Removal Complete", RemovePercent},
        {"Removal Failed!", RemovePercent},
    };
    for (const auto &[key, widget] : later)
      expect_fits(widget, tr(catalog, key), key);
    delete window;
  }
}

// "%s" of a format filled by hand, as fill does for the positional ones.
std::string fill_s(std::string format, const std::string &value) {
  size_t at = format.find("%s");
  return at == std::string::npos ? format : format.replace(at, 2, value);
}

struct ListCase {
  const char *locale;
  const char *lang;
  const char *number; // 1.5 with the locale's decimal mark
};

// The list on the welcome pane: its headings are the catalog's, each row of
// them fits the list's width, so that no one has to scroll sideways to read
// them, and the space freed is above the list (with the locale's decimal
// mark), said once.
TEST(I18n, WelcomeListSpeaksTheLocaleAndFits) {
  const ListCase cases[] = {
      {"de_DE.UTF-8", "de", "1,5"},
      {"fr_FR.UTF-8", "fr", "1,5"},
      {"ru_RU.UTF-8", "ru", "1,5"},
      {"C", "", "1.5"},
  };
  gui_dist_t sized, unsized, package, system;
  sized.product = "tarvel-base";
  sized.rootsize = 1000;
  unsized.product = "tarvel-agent";
  package.type = PACKAGE_RPM;
  package.bytes = 476000;
  system.type = PACKAGE_RPM_SYSTEM;
  for (const ListCase &c : cases) {
    SCOPED_TRACE(c.locale);
    ASSERT_NO_FATAL_FAILURE(start_in(c.locale, kBuiltProgram));
    Fl_Double_Window *window = make_window();
    Installed = {&unsized, &sized, &package, &system};
    gui_dist_list selected, selected_rpm, selected_rpm_sys;
    plan_removal(selected, selected_rpm, selected_rpm_sys);
    fill_welcome_list(selected, selected_rpm, selected_rpm_sys);
    Installed.clear();
    const Catalog &catalog = Catalogs.at(c.lang);
    // The vendor's heading in the rows its translation breaks it into; the
    // space freed is said above the list, not again in it.
    const std::string vendor = tr(
        catalog, "Packages of Quendrasol, the maker of Tarvel,\nin the system's package database:");
    const size_t feed = vendor.find('\n');
    ASSERT_NE(feed, std::string::npos) << vendor;
    const std::vector<std::string> expected = {
        tr(catalog, "Products, in the order of removal:"),
        tr(catalog, "Packages in the Tarvel package database:"),
        vendor.substr(0, feed),
        vendor.substr(feed + 1),
    };
    std::vector<std::string> bold;
    const int room = WelcomeList->w() - Fl::box_dw(WelcomeList->box()) - Fl::scrollbar_size() - 6;
    fl_font(WelcomeList->textfont() | FL_BOLD, WelcomeList->textsize());
    for (int line = 1; line <= WelcomeList->size(); line++) {
      const std::string text = text_of(WelcomeList->text(line));
      if (text.rfind("@b@.", 0) != 0)
        continue;
      bold.push_back(text.substr(4));
      EXPECT_LE(fl_width(bold.back().c_str()), room) << bold.back();
    }
    EXPECT_EQ(bold, expected);
    const std::string freed = fill_s(tr(catalog, "Disk space to be freed: at least %s"),
                                     fill_s(tr(catalog, "%s MB"), c.number));
    const std::string summary = WelcomeSummary->label();
    EXPECT_NE(summary.find("\n" + freed + "\n"), std::string::npos) << summary;
    delete window;
  }
}

struct SummaryCase {
  const char *locale;
  const char *lang;
  size_t products, packages;
  const char *counts; // the first line, as the language says it
};

// The lines above the welcome list: how many of each go, in the language's
// own plural forms, the space freed, and that it is final.
TEST(I18n, WelcomeSummaryCountsInTheLanguage) {
  const SummaryCase cases[] = {
      {"C", "", 1, 1, "To be removed: 1 product and 1 package."},
      {"C", "", 3, 0, "To be removed: 3 products."},
      {"C", "", 0, 12, "To be removed: 12 packages."},
      {"de_DE.UTF-8", "de", 1, 2, "Zu entfernen: 1 Produkt und 2 Pakete."},
      {"de_DE.UTF-8", "de", 0, 1, "Zu entfernen: 1 Paket."},
      {"fr_FR.UTF-8", "fr", 1, 0, "À supprimer : 1 produit."},
      {"fr_FR.UTF-8", "fr", 2, 3, "À supprimer : 2 produits et 3 paquets."},
      {"ru_RU.UTF-8", "ru", 1, 2, "Будет удалено: 1 продукт и 2 пакета."},
      {"ru_RU.UTF-8", "ru", 5, 21, "Будет удалено: 5 продуктов и 21 пакет."},
      {"ru_RU.UTF-8", "ru", 0, 11, "Будет удалено: 11 пакетов."},
  };
  for (const SummaryCase &c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.products) + " " +
                 std::to_string(c.packages));
    ASSERT_NO_FATAL_FAILURE(start_in(c.locale, kBuiltProgram));
    const std::string freed = "Disk space to be freed: 12 MB";
    EXPECT_EQ(plan_summary(c.products, c.packages, freed),
              std::string(c.counts) + "\n" + freed + "\n" +
                  tr(Catalogs.at(c.lang), "This cannot be undone."));
  }
}

// Three lines that fit the box above the list in every shipped language,
// each on a line of its own, for more than the suite ever installs.
TEST(I18n, WelcomeSummaryFitsItsBox) {
  const char *const locales[][3] = {{"de_DE.UTF-8", "de", "1023,9"},
                                    {"fr_FR.UTF-8", "fr", "1023,9"},
                                    {"ru_RU.UTF-8", "ru", "1023,9"},
                                    {"C", "", "1023.9"}};
  for (const auto &[locale, lang, number] : locales) {
    SCOPED_TRACE(locale);
    ASSERT_NO_FATAL_FAILURE(start_in(locale, kBuiltProgram));
    Fl_Double_Window *window = make_window();
    const Catalog &catalog = Catalogs.at(lang);
    const std::string freed = fill_s(tr(catalog, "Disk space to be freed: at least %s"),
                                     fill_s(tr(catalog, "%s GB"), number));
    const std::string summary = plan_summary(1000, 10000, freed);
    fl_font(WelcomeSummary->labelfont(), WelcomeSummary->labelsize());
    const int room = WelcomeSummary->w() - Fl::box_dw(WelcomeSummary->box()) - 8;
    size_t start = 0;
    for (int line = 0; line < 3; line++) {
      const size_t end = summary.find('\n', start);
      const std::string text = summary.substr(start, end - start);
      EXPECT_LE(fl_width(text.c_str()), room) << text;
      start = end + 1;
      if (line < 2) {
        ASSERT_NE(end, std::string::npos) << summary;
      } else {
        EXPECT_EQ(end, std::string::npos) << summary;
      }
    }
    int w = room, h = 0;
    fl_measure(summary.c_str(), w, h);
    EXPECT_LE(h, WelcomeSummary->h()) << summary;
    delete window;
  }
}

// ---- The end panes ----------------------------------------------------------

// The area a widget covers, in the window.
struct Box {
  int x, y, w, h;
  int bottom() const { return y + h; }
  int right() const { return x + w; }
};

Box box_of(const Fl_Widget *widget) {
  return {widget->x(), widget->y(), widget->w(), widget->h()};
}

bool overlap(const Box &a, const Box &b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

// The help view's vertical scrollbar is its first child.
bool scrolls(Fl_Help_View *view) {
  return view->children() > 0 && view->child(0)->visible() != 0;
}

// Each widget apart from the others and inside the pane, and each text in
// full view: the help view without a scrollbar, a link's label and each of
// a list's headings as wide as their widget at most.
void expect_laid_out(Fl_Group *pane, Fl_Help_View *view, Fl_Browser *list,
                     const std::vector<Fl_Widget *> &below) {
  EXPECT_EQ(view->textfont(), FL_HELVETICA) << "one font family on the pane";
  EXPECT_FALSE(scrolls(view)) << "text " << view->size() << " px, view " << view->h() << " px";
  std::vector<Fl_Widget *> all = {view, list};
  all.insert(all.end(), below.begin(), below.end());
  for (size_t i = 0; i < all.size(); i++) {
    const Box a = box_of(all[i]);
    EXPECT_GE(a.h, 20) << i;
    EXPECT_GE(a.x, 0);
    EXPECT_GE(a.y, 0);
    EXPECT_LE(a.right(), pane->w()) << i;
    EXPECT_LE(a.bottom(), pane->h()) << i;
    for (size_t j = i + 1; j < all.size(); j++)
      EXPECT_FALSE(overlap(a, box_of(all[j]))) << i << " overlaps " << j;
  }
  EXPECT_LE(view->y() + view->h(), list->y()) << "the list is below the text";
  for (Fl_Widget *w : below) {
    if (dynamic_cast<URLButton *>(w) == nullptr)
      continue;
    fl_font(w->labelfont(), w->labelsize());
    EXPECT_LE(fl_width(w->label()), w->w() - 4) << w->label();
    EXPECT_GE(w->y(), list->y() + list->h()) << "links below the list";
  }
  const int room = list->w() - Fl::box_dw(list->box()) - Fl::scrollbar_size() - 6;
  fl_font(list->textfont() | FL_BOLD, list->textsize());
  for (int line = 1; line <= list->size(); line++) {
    const std::string text = text_of(list->text(line));
    if (text.rfind("@b@.", 0) == 0) {
      EXPECT_LE(fl_width(text.c_str() + 4), room) << text;
    }
  }
}

// The longest texts the end panes get, in every shipped language: a product
// name of 90 characters, a last line of output as rpm prints one, a log that
// could not be written, an hour's removal.
TEST(I18n, EndPanesKeepTheirTextsApartInEveryLanguage) {
  const char *const locales[][2] = {
      {"de_DE.UTF-8", "de"}, {"fr_FR.UTF-8", "fr"}, {"ru_RU.UTF-8", "ru"}, {"C", ""}};
  std::vector<gui_dist_t> units(8);
  outcome_t outcome;
  for (size_t i = 0; i < units.size(); i++) {
    units[i].type = i < 4 ? PACKAGE_PORTABLE : PACKAGE_RPM;
    units[i].product = "tarvel-product-" + std::to_string(i);
    // 90 characters, in words as a product's name has them.
    units[i].name = "Tarvel Endpoint Protection Management Console and Reporting Server "
                    "for Linux Desktops " +
                    std::to_string(1000 + i);
    units[i].version = "10.20.30";
    units[i].release = "1";
    (i < 3 ? outcome.removed : i == 3 ? outcome.partly : outcome.remaining).push_back(&units[i]);
  }
  ASSERT_EQ(units[0].name.size(), 90U);
  outcome.seconds = 3599;
  outcome.last_output = "error: %preun(qtest-stuck-1.0-1.noarch) scriptlet failed, exit status 3";
  // Left in all three trees, more than the list shows, and the look cut short.
  for (size_t i = 0; i < 25; i++)
    outcome.left.found.push_back(
        {suite_roots[i % 3] + "/cache/entry-" + std::to_string(i), 999999999, leftover_kind::file});
  outcome.left.bytes = 25 * 999999999ULL;
  outcome.left.looked = 100000;
  outcome.left.cut = true;
  sort_leftovers(outcome.left);
  for (const auto &locale : locales) {
    SCOPED_TRACE(locale[0]);
    ASSERT_NO_FATAL_FAILURE(start_in(locale[0], kBuiltProgram));
    const Catalog &catalog = Catalogs.at(locale[1]);
    Fl_Double_Window *window = make_window();
    outcome.failed = fill(tr(catalog, "%1$s %2$s."), units[3].name,
                          tr(catalog, "could not be started") + ": No such file or directory");
    outcome.has_log = false;
    outcome.log_text = fill(tr(catalog, "The log %1$s was not written: %2$s"), log_path,
                            "No such file or directory");
    show_failure(outcome);
    expect_laid_out(Pane[3], ErrorText, ErrorList, {SupportButton, ForumButton, ErrorOKButton});
    const std::string error_html = text_of(ErrorText->value());
    // On a line of its own, not run on after the log's path; without a log,
    // none to send.
    // The suite's name is never broken across lines.
    EXPECT_EQ(error_html.find("Tarvel for Linux"), std::string::npos) << error_html;
    EXPECT_NE(error_html.find("Tarvel&nbsp;for&nbsp;Linux"), std::string::npos) << error_html;
    EXPECT_NE(with_spaces(error_html)
                  .find("<br>" +
                        tr(catalog, "Close the programs of Tarvel for Linux or "
                                    "restart the computer, then run the "
                                    "uninstaller again.") +
                        " " + tr(catalog, "If it fails again, contact Technical Support.")),
              std::string::npos)
        << error_html;
    EXPECT_NE(error_html.find("scriptlet failed, exit status 3"), std::string::npos);
    // What was partly removed, what is still installed, what went, then 20
    // of what is left, the rest counted, and where the look stopped.
    EXPECT_EQ(ErrorList->size(), 2 + 1 + 5 + 1 + 4 + 2 + 20 + 2);
    // The first two groups in view, unscrolled.
    EXPECT_EQ(text_of(ErrorList->text(1)), "@b@." + tr(catalog, "Partly removed:"));
    EXPECT_EQ(text_of(ErrorList->text(4)), "@b@." + tr(catalog, "Still installed:"));
    EXPECT_GE(rows_in(ErrorList, ErrorList->h()), 5);
    EXPECT_EQ(text_of(ErrorList->text(ErrorList->size() - 1)),
              "@." + tr(catalog, "The complete list is in the log."));
    EXPECT_EQ(text_of(ErrorList->text(ErrorList->size())),
              "@." + count_text(tr(catalog, "Looked at the first %d entries.").c_str(), 100000));
    // The link's dialog: its sentence in full above the address.
    SupportButton->do_callback();
    Fl_Window *dialog = link_dialog();
    ASSERT_NE(dialog, nullptr);
    Fl_Widget *hint = dialog->child(0);
    int hint_w = hint->w() - 4, hint_h = 0;
    fl_font(hint->labelfont(), hint->labelsize());
    fl_measure(hint->label(), hint_w, hint_h, 0);
    EXPECT_LE(hint_h, hint->h()) << hint->label();
    EXPECT_LE(hint->y() + hint->h(), dialog->child(1)->y());
    dialog->hide();
    show_success(outcome);
    expect_laid_out(Pane[2], RemovingSuccess, SuccessList, {OKButton});
    EXPECT_NE(std::string(text_of(RemovingSuccess->value())).find(std::string(log_dir) + "/"),
              std::string::npos);
    delete window;
  }
}

// What a screen reader reads of a pane: its lines as written, in every
// language, not the markup the view draws them from.
TEST(I18n, PanesGiveAScreenReaderTheirLinesAsWritten) {
  const char *const locales[][2] = {{"de_DE.UTF-8", "de"}, {"ru_RU.UTF-8", "ru"}, {"C", ""}};
  const std::regex heading("<h3>(.*)</h3>"), heading_and_line("<h3>(.*)</h3>\n<p>(.*)</p>");
  gui_dist_t unit;
  unit.type = PACKAGE_PORTABLE;
  unit.name = "Tarvel R&D <Agent>";
  outcome_t outcome;
  outcome.removed.push_back(&unit);
  outcome.failed = "Tarvel R&D <Agent> \"1.0\" ended with error code 3.";
  outcome.last_output = "a < b && c > d";
  outcome.log_text = log_path;
  for (const auto &locale : locales) {
    SCOPED_TRACE(locale[0]);
    ASSERT_NO_FATAL_FAILURE(start_in(locale[0], kBuiltProgram));
    const Catalog &catalog = Catalogs.at(locale[1]);
    Fl_Double_Window *window = make_window();
    std::smatch m;
    const std::string welcome = tr(catalog, "<h3>Removing all Tarvel products</h3>");
    ASSERT_TRUE(std::regex_match(welcome, m, heading)) << welcome;
    EXPECT_EQ(pane_plain_text(WelcomeText), m[1].str());

    show_failure(outcome);
    const std::string error = tr(catalog, "<h3>Removing error</h3>\n<p>During the Tarvel for "
                                          "Linux uninstallation an error occurred:</p>");
    ASSERT_TRUE(std::regex_match(error, m, heading_and_line)) << error;
    const std::vector<std::string> error_lines = {
        m[1].str(),
        m[2].str(),
        outcome.failed,
        tr(catalog, "Its last output:") + " " + outcome.last_output,
        outcome.log_text,
        tr(catalog, "Close the programs of Tarvel for Linux or restart the computer, then run "
                    "the uninstaller again.") +
            " " +
            tr(catalog, "If it fails again, contact Technical Support and send them the log.")};
    EXPECT_EQ(split(pane_plain_text(ErrorText), '\n'), error_lines);
    // The view draws the same words from escaped HTML.
    const std::string error_html = text_of(ErrorText->value());
    EXPECT_NE(error_html.find("R&amp;D &lt;Agent&gt; &quot;1.0&quot;"), std::string::npos)
        << error_html;
    EXPECT_NE(error_html.find("a &lt; b &amp;&amp; c &gt; d"), std::string::npos) << error_html;

    show_success(outcome);
    const std::string success = tr(catalog, "<h3>Removing successfully completed</h3>");
    ASSERT_TRUE(std::regex_match(success, m, heading)) << success;
    const std::vector<std::string> success_lines = split(pane_plain_text(RemovingSuccess), '\n');
    ASSERT_EQ(success_lines.size(), 7U) << pane_plain_text(RemovingSuccess);
    EXPECT_EQ(success_lines.front(), m[1].str());
    EXPECT_EQ(success_lines[1], count_text(tr(catalog, "Products removed: %d").c_str(), 1));
    EXPECT_EQ(success_lines.back(), outcome.log_text);
    delete window;
  }
}

// ---- The translations themselves -------------------------------------------

std::vector<std::string> tags_of(const std::string &html) {
  static const std::regex tag("<[^>]*>");
  std::vector<std::string> tags;
  for (std::sregex_iterator it(html.begin(), html.end(), tag), end; it != end; ++it)
    tags.push_back(it->str());
  return tags;
}

// Placeholders are msgfmt --check's (i18n.catalogs); markup and the suite's
// name are not.
TEST(I18n, TranslationsKeepMarkupAndNames) {
  for (const std::string &lang : linguas()) {
    SCOPED_TRACE("po/" + lang + ".po");
    for (const auto &[key, text] : Catalogs.at(lang)) {
      SCOPED_TRACE(key);
      EXPECT_EQ(tags_of(text), tags_of(key));
      if (key.find("Tarvel for Linux") != std::string::npos) {
        EXPECT_NE(text.find("Tarvel for Linux"), std::string::npos) << "the suite's name changed";
      }
    }
  }
}

// The first letter of TEXT's sentence at AT, or 0 when it starts with a
// placeholder or a digit: whether it is lower case, for the scripts the
// catalogs use.
bool starts_lower(const std::string &text, size_t at) {
  while (at < text.size() &&
         std::string("\"'(\xC2\xAB\xE2\x80\x9E ").find(text[at]) != std::string::npos)
    at++;
  if (at >= text.size() || text[at] == '%')
    return false;
  auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x80)
    return c >= 'a' && c <= 'z';
  unsigned next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
  unsigned code = ((c & 0x1F) << 6) | (next & 0x3F);
  return (code >= 0xDF && code <= 0xFF) || (code >= 0x430 && code <= 0x45F);
}

// Texts of the alerts and of what is kept on the disk: in every catalog they
// say as many lines as the English, each sentence begins with a capital, and
// the menu entry's quoted name is never broken across lines.
TEST(I18n, AlertAndKeptSentencesAgreeAndBeginWithCapitals) {
  const char *const keys[] = {
      "The uninstaller of Tarvel for Linux is already open (process %ld); its window was brought "
      "to the front.",
      "The uninstaller of Tarvel for Linux is already open or running, and its window cannot be "
      "shown here. Nothing was removed.",
      "The removal lock %1$s is held by another program, %2$s, run by user %3$s. Nothing was "
      "removed.",
      "Start the uninstaller of Tarvel for Linux from the desktop's menu, "
      "\"Uninstall\u00a0Tarvel\u00a0for\u00a0Linux\", which asks for an administrator's password, "
      "or in a terminal with:\npkexec %s",
      "Nothing was removed: the removal script %1$s was refused, because a user other than root "
      "could change it.\nYour administrator or Tarvel support can correct its permissions; then "
      "start the uninstaller again.\nDetails: %2$s. Root runs a removal script only when it is "
      "owned by root, not writable by others, and lies in directories only root can change; "
      "otherwise another user could run programs as root.",
      "Kept on this computer: %1$s (%2$s) in %3$s.",
      "Tarvel for Linux keeps its own package program and package database.",
      "They may hold settings that a later installation uses.",
      "The complete list is in the log.",
  };
  for (const std::string &lang : linguas()) {
    const Catalog &catalog = Catalogs.at(lang);
    for (const char *key : keys) {
      SCOPED_TRACE(lang + ": " + key);
      ASSERT_EQ(catalog.count(key), 1U) << "not translated";
      const std::string text = tr(catalog, key);
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
                std::count(key, key + strlen(key), '\n'));
      EXPECT_FALSE(starts_lower(text, 0)) << text;
      for (const char *end : {". ", ".\n", "!\n"})
        for (size_t at = text.find(end); at != std::string::npos; at = text.find(end, at + 1))
          EXPECT_FALSE(starts_lower(text, at + 2)) << text.substr(at);
      if (strstr(key, "Uninstall\u00a0Tarvel") != nullptr) {
        EXPECT_NE(text.find("Tarvel\u00a0for\u00a0Linux"), std::string::npos)
            << "the menu entry's name can break: " << text;
      }
    }
  }
}

struct TenseCase {
  const char *lang;
  // A word only the future's texts have, and one only the past's.
  const char *will, *was;
};

// The welcome pane says what a removal will free, the success pane what it
// freed: each language has both texts, apart, each in its tense.
TEST(I18n, SpaceIsToldInTheTenseOfItsPane) {
  const TenseCase cases[] = {
      {"de", "Freiwerdender", "Freigegebener"},
      {"fr", "à libérer", "libéré :"},
      {"ru", "Освободится", "Освобождено"},
  };
  const std::pair<const char *, const char *> pairs[] = {
      {"Disk space to be freed: %s", "Disk space freed: %s"},
      {"Disk space to be freed: at least %s", "Disk space freed: at least %s"},
      {"Disk space to be freed: unknown", "Disk space freed: unknown"},
  };
  ASSERT_EQ(linguas().size(), std::size(cases)) << "a shipped language without its case";
  for (const TenseCase &c : cases) {
    SCOPED_TRACE(c.lang);
    const Catalog &catalog = Catalogs.at(c.lang);
    for (const auto &[will_key, was_key] : pairs) {
      SCOPED_TRACE(will_key);
      ASSERT_EQ(catalog.count(will_key), 1U) << "not translated";
      ASSERT_EQ(catalog.count(was_key), 1U) << "not translated";
      const std::string &will = catalog.at(will_key), &was = catalog.at(was_key);
      EXPECT_NE(will, was);
      EXPECT_NE(will.find(c.will), std::string::npos) << will;
      EXPECT_EQ(will.find(c.was), std::string::npos) << will;
      EXPECT_NE(was.find(c.was), std::string::npos) << was;
      EXPECT_EQ(was.find(c.will), std::string::npos) << was;
    }
  }
}

// ---- Labels set by the removal engine --------------------------------------

// Whether TEXT begins with a capital: Latin, Latin-1 or Cyrillic.
bool begins_with_capital(const std::string &text) {
  if (text.empty())
    return false;
  const auto c = static_cast<unsigned char>(text[0]);
  if (c < 0x80)
    return c >= 'A' && c <= 'Z';
  if (text.size() < 2)
    return false;
  const unsigned code = ((c & 0x1FU) << 6) | (static_cast<unsigned char>(text[1]) & 0x3FU);
  return (code >= 0xC0 && code <= 0xDE && code != 0xD7) || (code >= 0x400 && code <= 0x42F);
}

struct FailureCase {
  const char *locale;
  const char *lang;
  // How the package program ended, and the error pane's sentence for each
  // database, written out: subject and verb agree, the clause in brackets
  // agrees with its own subject.
  int status;
  const char *suite, *system;
};

// What failed is one sentence that starts with a capital and agrees in every
// shipped language, whichever way rpm ended; so does what to do next.
TEST(I18n, FailureSentencesAgreeAndBeginWithCapitals) {
  const FailureCase cases[] = {
      {"C", "", 1 << 8,
       "The packages of the Tarvel package database could not be removed (the package program "
       "ended with error code 1).",
       "The packages of Quendrasol in the system's package database could not be removed (the "
       "package program ended with error code 1)."},
      {"de_DE.UTF-8", "de", 1 << 8,
       "Die Pakete der Paketdatenbank von Tarvel konnten nicht entfernt werden (das "
       "Paketprogramm endete mit Fehlercode 1).",
       "Die Pakete von Quendrasol in der Paketdatenbank des Systems konnten nicht entfernt werden "
       "(das Paketprogramm endete mit Fehlercode 1)."},
      {"de_DE.UTF-8", "de", 9,
       "Die Pakete der Paketdatenbank von Tarvel konnten nicht entfernt werden (das "
       "Paketprogramm wurde durch Signal 9 gestoppt).",
       nullptr},
      {"fr_FR.UTF-8", "fr", 1 << 8,
       "Les paquets de la base de données de Tarvel n’ont pas pu être supprimés (le gestionnaire "
       "de paquets s’est terminé avec le code d’erreur 1).",
       "Les paquets de Quendrasol dans la base de données du système n’ont pas pu être supprimés "
       "(le gestionnaire de paquets s’est terminé avec le code d’erreur 1)."},
      {"fr_FR.UTF-8", "fr", -1,
       "Les paquets de la base de données de Tarvel n’ont pas pu être supprimés (le gestionnaire "
       "de paquets n’a pas pu être lancé).",
       nullptr},
      {"ru_RU.UTF-8", "ru", 1 << 8,
       "Не удалось удалить пакеты из базы пакетов Tarvel (менеджер пакетов завершился с кодом "
       "ошибки 1).",
       "Не удалось удалить пакеты Quendrasol из системной базы пакетов (менеджер пакетов "
       "завершился с кодом ошибки 1)."},
      {"ru_RU.UTF-8", "ru", 9,
       "Не удалось удалить пакеты из базы пакетов Tarvel (менеджер пакетов был остановлен "
       "сигналом 9).",
       nullptr},
  };
  const char suite_key[] = "The packages of the Tarvel package database could not be removed (%s).";
  const char system_key[] =
      "The packages of Quendrasol in the system's package database could not be removed (%s).";
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.status));
    ASSERT_NO_FATAL_FAILURE(start_in(c.locale, kBuiltProgram));
    const Catalog &catalog = Catalogs.at(c.lang);
    const std::string how = package_program_how(c.status);
    EXPECT_EQ(fill_s(tr(catalog, suite_key), how), c.suite);
    if (c.system != nullptr) {
      EXPECT_EQ(fill_s(tr(catalog, system_key), how), c.system);
    }
  }
  for (const std::string &lang : linguas()) {
    SCOPED_TRACE(lang);
    const Catalog &catalog = Catalogs.at(lang);
    const std::string next =
        "Close the programs of Tarvel for Linux or restart the computer, then run the uninstaller "
        "again.";
    for (const std::string &key :
         {std::string(suite_key), std::string(system_key), next,
          std::string("If it fails again, contact Technical Support and send them the log."),
          std::string("If it fails again, contact Technical Support.")}) {
      SCOPED_TRACE(key);
      ASSERT_EQ(catalog.count(key), 1U) << "not translated";
      EXPECT_TRUE(begins_with_capital(catalog.at(key))) << catalog.at(key);
    }
  }
}

void write_file(const fs::path &path, const std::string &content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << content;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

bool is_tmpfs(const char *dir) {
  struct statfs st {};
  return statfs(dir, &st) == 0 && st.f_type == 0x01021994; // TMPFS_MAGIC
}

// The engine runs scripts from /etc/opt, rpm from /opt and logs to /var/opt:
// the whole process moves into a mount namespace of its own where those are
// empty tmpfs, as the end-to-end sandbox does for the program.
class Engine : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) {
      unavailable_ = "needs root for a private mount namespace";
      return;
    }
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      unavailable_ = std::string("no private mount namespace: ") + strerror(errno);
      return;
    }
    for (const char *dir : {"/etc/opt", "/opt", "/var/opt"}) {
      if (mount("tuv-i18n", dir, "tmpfs", 0, "mode=0755") != 0 || !is_tmpfs(dir)) {
        // Half a sandbox is worse than none; nothing below may run.
        std::fprintf(stderr, "i18n_test: tmpfs on %s failed: %s\n", dir, strerror(errno));
        std::_Exit(1);
      }
    }
    fs::create_directories(log_dir);
    write_file(suite_rpm, "#!/bin/sh\nexit 0\n");
  }

  void SetUp() override {
    if (!unavailable_.empty())
      GTEST_SKIP() << unavailable_;
  }

  static std::string unavailable_;
};
std::string Engine::unavailable_;

// Every label the progress bar carries while the engine waits for a child,
// and the bar's value when the label came.
std::vector<std::string> Seen;
std::vector<float> SeenValues;

void note_label(void *) {
  std::string label = text_of(RemovePercent->label());
  if (Seen.empty() || Seen.back() != label) {
    Seen.push_back(label);
    SeenValues.push_back(RemovePercent->value());
  }
}

struct EngineCase {
  const char *what;
  const char *locale;
  const std::string *program;
  const Catalog *catalog;
  int script_status;
  bool with_package;
};

TEST_F(Engine, ProgressLabelsAreTranslatedAsTheyAreSet) {
  const std::string product = "tarvel-base", version = "1.0.2";
  const EngineCase cases[] = {
      {"German", "de_DE.UTF-8", &kBuiltProgram, &Catalogs.at("de"), 0, true},
      {"Russian", "ru_RU.UTF-8", &kBuiltProgram, &Catalogs.at("ru"), 0, true},
      {"French", "fr_FR.UTF-8", &kBuiltProgram, &Catalogs.at("fr"), 0, true},
      {"German, script fails", "de_DE.UTF-8", &kBuiltProgram, &Catalogs.at("de"), 3, false},
      {"no catalog", "es_ES.UTF-8", &kBuiltProgram, &Catalogs.at(""), 0, true},
      {"swapped placeholders", "de_DE.UTF-8", &SwappedProgram, &SwappedCatalog, 0, false},
  };
  for (const EngineCase &c : cases) {
    SCOPED_TRACE(c.what);
    write_file(std::string(software_prefix) + product + ".remove",
               "#!/bin/sh\necho removing\nexit " + std::to_string(c.script_status) + "\n");
    ASSERT_NO_FATAL_FAILURE(start_in(c.locale, *c.program));
    Fl_Double_Window *window = make_window();
    gui_dist_t script, package;
    script.type = PACKAGE_PORTABLE;
    script.product = product;
    script.name = "Tarvel Base";
    script.version = version;
    package.type = PACKAGE_RPM;
    package.product = "qtest-engine";
    package.version = "1.0";
    package.release = "1";
    Installed = {&script};
    if (c.with_package)
      Installed.push_back(&package);
    Progress = 0;
    Wizard->value(Pane[1]);
    Seen.clear();
    Fl::add_check(note_label);
    update_control(1);
    Fl::remove_check(note_label);
    Installed.clear();

    // The step counts the package too, as the bar does.
    std::vector<std::string> expected{
        fill(tr(*c.catalog, kFormatKey), "Tarvel Base", 1, c.with_package ? 2 : 1)};
    if (c.with_package)
      expected.push_back(tr(*c.catalog, "Removing packages…"));
    EXPECT_EQ(Seen, expected);
    const bool failed = c.script_status != 0;
    EXPECT_EQ(text_of(RemovePercent->label()),
              tr(*c.catalog, failed ? "Removal Failed!" : "Removal Complete"));
    EXPECT_EQ(Wizard->value(), Pane[failed ? 3 : 2]);
    EXPECT_EQ(text_of(CancelButton->label()), tr(*c.catalog, "Close"));
    if (c.catalog == &SwappedCatalog) {
      const std::string &shown = Seen.front();
      ASSERT_NE(shown.find("1 von 1"), std::string::npos);
      ASSERT_NE(shown.find("Tarvel Base"), std::string::npos);
      EXPECT_LT(shown.find("1 von 1"), shown.find("Tarvel Base")) << shown;
    }
    delete window;
  }
}

// Three products and a package: each product's step is counted among all
// four units, and the bar under "N of 4" shows the N - 1 before it done.
TEST_F(Engine, StepAndBarCountTheSameUnits) {
  std::vector<gui_dist_t> units(4);
  Installed.clear();
  for (size_t i = 0; i < units.size(); i++) {
    units[i].type = i < 3 ? PACKAGE_PORTABLE : PACKAGE_RPM;
    units[i].product = "tarvel-step-" + std::to_string(i);
    units[i].name = "Step " + std::to_string(i + 1);
    units[i].version = units[i].release = "1";
    if (i < 3)
      write_file(std::string(software_prefix) + units[i].product + ".remove",
                 "#!/bin/sh\nexit 0\n");
    Installed.push_back(&units[i]);
  }
  ASSERT_NO_FATAL_FAILURE(start_in("C", kBuiltProgram));
  Fl_Double_Window *window = make_window();
  Progress = 0;
  Wizard->value(Pane[1]);
  Seen.clear();
  SeenValues.clear();
  Fl::add_check(note_label);
  update_control(1);
  Fl::remove_check(note_label);
  Installed.clear();
  const std::vector<std::string> labels = {
      "Removing Step 1 (1 of 4)...",
      "Removing Step 2 (2 of 4)...",
      "Removing Step 3 (3 of 4)...",
      "Removing packages…",
  };
  // The packages' label comes before their erase brings the bar up.
  const std::vector<float> shares = {0, 25, 50};
  EXPECT_EQ(Seen, labels);
  ASSERT_EQ(SeenValues.size(), labels.size());
  EXPECT_EQ(std::vector<float>(SeenValues.begin(), SeenValues.begin() + 3), shares);
  EXPECT_EQ(Wizard->value(), Pane[2]);
  delete window;
}

} // namespace
