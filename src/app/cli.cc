/*
 * Runs one command line. Leading switches (--home DIR, and /X switches of which only /D does
 * anything) are consumed first. The next word picks a command from a static map that registrar
 * objects fill during static initialization. The remaining words become the command's Args inside
 * a Context. The command runs with the program folder as the working directory, which a scope
 * object restores afterward. A UsageError gives exit 2 with that command's usage line, and any
 * other std::exception gives exit 1.
 */
#include "app/cli.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>

namespace postkeep::app {
namespace {

struct Command {
  std::string usage;
  CommandFn fn;
};

// A function-local static is built on first use, so registrars in other translation units can
// insert into it during static initialization without depending on initialization order.
std::map<std::string, Command>& registry() {
  static std::map<std::string, Command> commands;
  return commands;
}

void printUsage(std::ostream& err) {
  err << "usage: postkeep-cli [/D] [--home DIR] COMMAND [ARGS...]\n\ncommands:\n";
  // The map is keyed by name, so usage lines come out sorted by command name.
  for (const auto& [name, command] : registry()) err << "  " << command.usage << "\n";
}

// Restores the working directory when a command ends.
class WorkingDirectory {
 public:
  // saved_ is read before the change; if current_path(dir) throws, the object never exists, the
  // destructor does not run, and the directory stays as it was.
  explicit WorkingDirectory(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() {
    std::error_code ec;
    // The error_code overload keeps a failed restore from throwing out of a destructor.
    std::filesystem::current_path(saved_, ec);
  }

 private:
  std::filesystem::path saved_;
};

}  // namespace

CommandRegistrar::CommandRegistrar(std::string name, std::string usage, CommandFn fn) {
  // A second registration under the same name replaces the first.
  registry()[std::move(name)] = Command{std::move(usage), std::move(fn)};
}

// Takes only the first match, for example {"--forum","x","a"} returns "x" and leaves {"a"}; a
// trailing "--forum" with no value is a UsageError.
std::optional<std::string> Args::option(std::string_view name) {
  for (size_t i = 0; i < args_.size(); ++i) {
    if (args_[i] != name) continue;
    if (i + 1 >= args_.size()) throw UsageError(std::string(name) + " needs a value");
    std::string value = args_[i + 1];
    args_.erase(args_.begin() + static_cast<std::ptrdiff_t>(i), args_.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    return value;
  }
  return std::nullopt;
}

bool Args::flag(std::string_view name) {
  auto it = std::find(args_.begin(), args_.end(), name);
  if (it == args_.end()) return false;
  args_.erase(it);
  return true;
}

std::vector<std::string> Args::positional() {
  // Only words longer than two characters starting with "--" are rejected, so a bare "--" or "-x"
  // passes through as positional.
  for (const auto& a : args_)
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) throw UsageError("unknown option " + a);
  return args_;
}

int runCli(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  bool debug = false;
  std::filesystem::path home = std::filesystem::current_path();
  size_t i = 0;
  for (; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a == "--home") {
      if (i + 1 >= argv.size()) {
        err << "postkeep-cli: --home needs a folder\n";
        return 2;
      }
      home = argv[++i];
    } else if (a.size() >= 2 && a[0] == '/' && std::isalpha(static_cast<unsigned char>(a[1]))) {
      // Program switches: only the first two characters count, in any case.
      if (std::toupper(static_cast<unsigned char>(a[1])) == 'D') debug = true;
    } else {
      // The first word that is neither --home nor a slash switch is the command name.
      break;
    }
  }
  if (i >= argv.size()) {
    printUsage(err);
    return 2;
  }
  auto found = registry().find(argv[i]);
  if (found == registry().end()) {
    err << "postkeep-cli: unknown command '" << argv[i] << "'\n";
    printUsage(err);
    return 2;
  }
  std::error_code ec;
  // The error_code overload makes a missing or unreadable folder give false instead of throwing.
  if (!std::filesystem::is_directory(home, ec)) {
    err << "postkeep-cli: the program folder " << home.string() << " does not exist\n";
    return 1;
  }
  std::string home_text = std::filesystem::absolute(home).lexically_normal().string();
  // For example, --home data run from /srv gives "/srv/data/".
  if (home_text.empty() || home_text.back() != '/') home_text += '/';

  // invokedFrom is read before WorkingDirectory switches folders, so it is still the caller's
  // directory.
  Context ctx{Args({argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end()}), out, err, debug, home_text,
              std::filesystem::current_path().string()};
  try {
    // The scope object is inside try, so a failed chdir (a std::exception) gives exit 1.
    WorkingDirectory cwd(home);
    return found->second.fn(ctx);
  } catch (const UsageError& e) {
    err << "postkeep-cli: " << e.what() << "\nusage: postkeep-cli " << found->second.usage << "\n";
    return 2;
  } catch (const std::exception& e) {
    err << "postkeep-cli: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace postkeep::app
