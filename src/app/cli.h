// postkeep-cli: the headless front end. Every command lives in its own
// cli_<name>.cc and registers itself with POSTKEEP_CLI_COMMAND.
//
//   postkeep-cli [/D] [--home DIR] COMMAND [ARGS...]
//
// DIR is the program folder (default: the current folder); the commands run
// with it as the working directory. Exit 0 on success, 1 on failure (message
// on stderr), 2 on a usage error.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace postkeep::app {

// Thrown by a command for wrong arguments: exit code 2 with the usage text.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// Thrown by a command for a failure: exit code 1 with the message.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The arguments after the command name, with helpers for --name VALUE options.
class Args {
 public:
  explicit Args(std::vector<std::string> args) : args_(std::move(args)) {}
  // Removes "--name VALUE" and returns VALUE; nullopt when absent.
  std::optional<std::string> option(std::string_view name);
  // Removes "--name" and returns whether it was there.
  bool flag(std::string_view name);
  // The remaining arguments (call after taking the options). Anything that
  // still starts with "--" is a UsageError.
  std::vector<std::string> positional();
  std::vector<std::string>& raw() { return args_; }

 private:
  std::vector<std::string> args_;
};

struct Context {
  Args args;
  std::ostream& out;
  std::ostream& err;
  bool debug = false;  // /D given
  std::string home;    // the program folder, absolute, with a trailing separator
  std::string invokedFrom;  // the caller's working directory (relative FILE arguments), absolute
};

using CommandFn = std::function<int(Context&)>;

struct CommandRegistrar {
  CommandRegistrar(std::string name, std::string usage, CommandFn fn);
};

#define POSTKEEP_CLI_CONCAT2(a, b) a##b
#define POSTKEEP_CLI_CONCAT(a, b) POSTKEEP_CLI_CONCAT2(a, b)
#define POSTKEEP_CLI_COMMAND(name, usage, fn) \
  static ::postkeep::app::CommandRegistrar POSTKEEP_CLI_CONCAT(cli_registrar_, __LINE__)(name, usage, fn)

// Runs one command line (argv without the program name). Changes the working
// directory to the program folder for the duration of the command.
int runCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);

}  // namespace postkeep::app
