#ifndef SUITE_PATHS_H
#define SUITE_PATHS_H

// Where the suite lives. Installers, removal scripts and earlier versions of
// this program agree on these places, so they are fixed, not configured.

#define TUV_ETC "/etc/opt/tarvel"
#define TUV_OPT "/opt/tarvel"
#define TUV_VAR "/var/opt/tarvel"

inline constexpr char suite_etc_dir[] = TUV_ETC;
inline constexpr char suite_opt_dir[] = TUV_OPT;
inline constexpr char suite_var_dir[] = TUV_VAR;

// Each product's removal script, "NAME.remove", registered by its installer.
inline constexpr char software_dir[] = TUV_ETC "/software";
inline constexpr char software_prefix[] = TUV_ETC "/software/";

// The suite's own package program, which keeps the suite's package database.
#define TUV_SUITE_RPM TUV_OPT "/bin/rpm"
inline constexpr char suite_rpm[] = TUV_SUITE_RPM;
inline constexpr char suite_bin_dir[] = TUV_OPT "/bin";
inline constexpr char installed_program[] = TUV_OPT "/bin/tuv-uninstall";
// What the menu entry runs as the desktop's user, to start the program.
inline constexpr char installed_launcher[] = TUV_OPT "/bin/tuv-uninstall-launcher";
inline constexpr char suite_share_dir[] = TUV_OPT "/share";
inline constexpr char suite_locale_dir[] = TUV_OPT "/share/locale";

inline constexpr char log_dir[] = TUV_VAR "/log";
inline constexpr char log_path[] = TUV_VAR "/log/uninstall.log";
inline constexpr char earlier_log_path[] = TUV_VAR "/log/uninstall.log.1";
inline constexpr char lock_path[] = TUV_VAR "/uninstall.lock";

#endif
