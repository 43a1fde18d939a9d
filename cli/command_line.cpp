#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>

namespace orc::cli {

int ParseCommandLine(CLI::App& app, const std::vector<std::string>& args, std::vector<std::string>* files,
                     const std::string& usage) {
  auto refuse = [&](const std::string& problem) {
    std::fprintf(stderr, "orchelon-cli: %s\n%s", problem.c_str(), usage.c_str());
    return 2;
  };
  // An option given twice takes its last value, as scripts that append to a command expect.
  for (CLI::Option* option : app.get_options()) option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  bool version = false;
  // Each command answers --help with its own text before it gets here (command_help.h).
  app.set_help_flag();
  app.add_flag("--version", version);
  app.add_option("files", *files);
  // Unknown options are collected rather than thrown, to be named in the tool's own words.
  app.allow_extras();
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& e) {
    // "--port: 1 required TEXT missing": the option's name, then CLI11's wording.
    const std::string what = e.what();
    const size_t colon = what.find(':');
    return refuse(colon == std::string::npos ? what : what.substr(0, colon) + " needs a value");
  } catch (const CLI::ParseError& e) {
    return refuse(e.what());
  }
  for (const std::string& extra : app.remaining()) {
    if (extra == "--") continue;
    return refuse("unknown option '" + extra + "'");
  }
  if (version) {
    std::printf("orchelon-cli %s\n", ORC_VERSION);
    return 0;
  }
  return kParsed;
}

}  // namespace orc::cli
