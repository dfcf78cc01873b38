// Shared declarations of the uninstaller: the product record, the inventory
// and the removal engine's globals.
#ifndef TUV_H
#define TUV_H

#include <cstdint>
#include <fstream>
#include <istream>
#include <list>
#include <ostream>
#include <string>
#include <vector>

class Fl_Button;
class Fl_RGB_Image;
class Fl_Widget;
class Fl_Window;

// Package formats; the uninstaller produces only these three.
enum package_format_t {
  PACKAGE_PORTABLE = 0,
  PACKAGE_RPM = 9,
  PACKAGE_RPM_SYSTEM = 13,
};

enum depend_type_t {
  DEPEND_REQUIRES = 0,
  DEPEND_INCOMPAT = 1,
};

struct gui_depend_t {
  int32_t type = DEPEND_REQUIRES;
  std::string product;
  int32_t vernumber[2] = {0, 0};
};

struct gui_dist_t {
  int32_t type = PACKAGE_PORTABLE;
  std::string product;
  // A product's title; a package's summary.
  std::string name;
  std::string vendor;
  std::string version;
  std::string release;
  int32_t epoch = 0;
  int32_t vernumber = 0;
  std::string fulver;
  std::vector<gui_depend_t> depends;
  int32_t rootsize = 0;
  int32_t usrsize = 0;
  // The package's size in bytes as the query gave it; rootsize rounds it
  // to KiB, too coarse to add up many small packages.
  uint64_t bytes = 0;
  // The script's own file name in the software directory, for script
  // products; not owned by the record.
  const char *filename = nullptr;
  bool autom = false;
  bool selected = false;
  int32_t num_reasons = 0;

  void add_depend(int32_t type, const std::string &name, int32_t lowver, int32_t hiver);
  bool from_file(const char *path);
  bool from_rpm_output(std::istream *in);
};

using gui_dist_list = std::list<gui_dist_t *>;

// support
int32_t get_vernumber(const char *version);

// gui-common
// Never destroyed: the records must outlive exit() from a callback.
extern std::vector<gui_dist_t *> &Installed;
void gui_reset_auto(gui_dist_t *dist);
// The two package queries started, to run while the window is built;
// gui_get_installed reads them (it starts them when nothing did).
void start_package_queries();
void gui_get_installed(bool excl_central);
void gui_sort_installed();
char *findMypath(const char *argv);
// BYTES for people, in decimal units: "1.5 MB".
std::string size_text(uint64_t bytes);
// The space UNITS take: what a removal will free, and what it has freed.
std::string space_to_free_text(const std::vector<gui_dist_t *> &units);
std::string freed_space_text(const std::vector<gui_dist_t *> &units);
std::string list_entry(const std::string &text);
// Bytes of text, at most max, that end between two UTF-8 characters.
size_t text_cut(const char *text, size_t length, size_t max);
// Text as a list shows it: a list entry is a C string, so a zero byte, which
// would hide the rest of the line, is appended as the replacement character.
void append_text(std::string &shown, const char *data, size_t size);
// Text as a label, tooltip or alert draws it as written: "@" would start
// one of the toolkit's symbols, "@@" is drawn as one "@".
std::string literal_label(const std::string &text);
// TEXT with its control characters and backslashes as \ooo: one row, which
// says what the text holds.
std::string one_row(const std::string &text);
// The package as rpm names it: name-[epoch:]version-release.
std::string rpm_identifier(const gui_dist_t *dist);
// How a child ended, from its wait status; -1 when it never started.
std::string ended_how(int status);
// The same said of rpm as a clause of its own: "the package program ended
// with error code 1".
std::string package_program_how(int status);

// scale: the desktop's scale, 1 or a step of 0.25 above it, and the window at it
// The scale a desktop asks for: its Xft.dpi resource (in RESOURCES, the text
// of RESOURCE_MANAGER; 96 dpi is 1) or GDK_SCALE, whichever is larger, to the
// nearest quarter, from 1 to 3. Either may be null.
double desktop_scale(const char *resources, const char *gdk_scale);
// SCALE, lowered a quarter at a time until a WIDTH x HEIGHT window fits the
// screen; never below 1.
double fit_scale(double scale, int width, int height, int screen_width, int screen_height);
void set_scale(double scale);
double ui_scale();
// V pixels (or a font size) of the design at the scale. Whatever is made or
// sized at run time after the window was scaled goes through it.
int scaled(int v);
// Scales a widget tree built at the design's size, before it is shown: every
// widget's geometry, label and text sizes, a window's size range, the
// pictures. Nothing at scale 1.
void scale_tree(Fl_Widget *w);
// Reads the desktop's scale (opening the display), fits it to the screen and
// scales WINDOW with it.
void follow_desktop_scale(Fl_Window *window);
// The build's render of picture NAME (i90, icon48) at the scale, or null; the
// caller owns it.
Fl_RGB_Image *scaled_art_image(const char *name);
// The window icons of SIZES at the scale, but for those of a size in SIZES;
// empty at scale 1. The caller owns them.
std::vector<Fl_RGB_Image *> scaled_icons(const int *sizes, int count);

// uninst2-desktop: the removal engine
extern int Progress;
// The uninstall log while a removal runs; null otherwise.
extern std::ostream *Log;
// Why the last removal's log is not whole, as a sentence that names it and
// gives the system's reason (it could not be written, or a write failed);
// "" while it is whole.
std::string log_incomplete_text();
// The exit status when the user leaves the window: 1 after a failed
// removal, 0 otherwise.
int leave_status();
// Ends the program with STATUS once the clipboard is handed over.
[[noreturn]] void end_program(int status);
// The alert for a user who is not root: what to do instead.
std::string not_root_text();
// A close request while a removal runs is refused: the window says why.
void close_refused();
void next_cb(Fl_Button *, void *);
void update_control(int from);
void sort_by_req(gui_dist_list &selected);
void plan_removal(gui_dist_list &selected, gui_dist_list &selected_rpm,
                  gui_dist_list &selected_rpm_sys);
int remove_dist(const gui_dist_t *dist);
void log_cb(int fd, void *fdptr);
void log_rpm_debug_cb(int fd, void *fdptr);
// The last line of the unit's output with something to read (rpm's debug
// lines left out), as the error pane quotes it.
const std::string &unit_last_output();
// One line of rpm -evv: a package is listed and counted once, as its erase
// starts; between rpm_run_start and rpm_run_end, which counts what the run
// announced when it succeeded without marking any erase.
void rpm_marker_line(const std::string &sbuf);
void rpm_run_start();
void rpm_run_end(bool succeeded);
int remove_rpms(const char *program, const gui_dist_list &packages);
// remove_rpms, and a failure noted for the error pane in the words of FAILED,
// a format whose %s says how rpm ended; what went is added to REMOVED.
int remove_packages(const char *program, const gui_dist_list &packages, const char *failed,
                    gui_dist_list &removed);
// For the end panes: where the uninstall log is, or why it is not whole.
std::string log_notice();
void ensure_std_descriptors();

#endif
