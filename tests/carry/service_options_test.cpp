// The command line of carry service, and the command line it registers for the service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carry/commands/service_options.h"

using carryhost::ParseServiceOptions;
using carryhost::QuotedArgument;
using carryhost::ServiceOptions;
using carryhost::ServiceRunArguments;

TEST(ServiceOptions, InstallRemoveAndRunAreParsed) {
    ServiceOptions o;
    std::string error;
    bool help = false;
    // The arguments begin at the action, after the word "service". "mover 2" is a single argument,
    // so a name may contain a space.
    ASSERT_TRUE(ParseServiceOptions({"install", "--routes", "r.ini", "--name", "mover 2", "--log",
                                     "m.log", "--status", "s.json"},
                                    o, error, help))
        << error;
    EXPECT_EQ(o.action, ServiceOptions::Action::Install);
    EXPECT_EQ(o.name, "mover 2");
    EXPECT_EQ(o.routesFile, "r.ini");
    EXPECT_EQ(o.logFile, "m.log");
    EXPECT_EQ(o.statusFile, "s.json");

    ServiceOptions r;
    ASSERT_TRUE(ParseServiceOptions({"remove"}, r, error, help)) << error;
    EXPECT_EQ(r.action, ServiceOptions::Action::Remove);
    // No --name was given, so this is the default, the same for install and remove.
    EXPECT_EQ(r.name, "carry");

    ServiceOptions run;
    ASSERT_TRUE(ParseServiceOptions({"run", "--name", "m", "--routes", "r.ini", "--log", "x"}, run,
                                    error, help))
        << error;
    EXPECT_EQ(run.name, "m");
    // For run, --name is taken out for the service itself and the other options are kept, in their
    // order, as the arguments of the watch.
    EXPECT_EQ(run.watchArgs, (std::vector<std::string>{"--routes", "r.ini", "--log", "x"}));
}

TEST(ServiceOptions, BadLinesAreNamed) {
    struct Bad {
        std::vector<std::string> args;
        std::string error;
    };
    // The options are checked against the action: --routes is good for install but unknown to
    // remove. The name of 81 characters is one past the limit.
    const std::vector<Bad> cases = {
        {{}, "say install or remove"},
        {{"start"}, "unknown action start; say install or remove"},
        {{"install"}, "install needs --routes FILE"},
        {{"install", "--routes"}, "--routes needs a value"},
        {{"install", "--routes", ""}, "--routes needs a value"},
        {{"install", "--routes", "r", "--name", "a\\b"},
         "--name takes 1 to 80 characters, none of them \\, / or \""},
        {{"install", "--routes", "r", "--name", std::string(81, 'n')},
         "--name takes 1 to 80 characters, none of them \\, / or \""},
        {{"remove", "--routes", "r"}, "unknown option --routes for remove"},
        {{"install", "--routes", "r", "--interval", "2"}, "unknown option --interval for install"},
    };
    for (const Bad& c : cases) {
        // New for each case, so that nothing set by an earlier line can hide a missing option.
        ServiceOptions o;
        std::string error;
        bool help = false;
        EXPECT_FALSE(ParseServiceOptions(c.args, o, error, help)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// What the runtime's argument splitting gives back from each quoted argument.
TEST(ServiceOptions, ArgumentsAreQuotedAsTheRuntimeSplitsThem) {
    // Backslashes are doubled only where a quote follows, so those inside a path stay single even
    // when the path is quoted. In a\"b the one backslash becomes two and the quote gets a third of
    // its own, three in a row. A quote alone, without a space, is enough for the argument to be
    // quoted.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"C:\\dir\\routes.ini", "C:\\dir\\routes.ini"},
        {"C:\\my dir\\routes.ini", "\"C:\\my dir\\routes.ini\""},
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},  // a trailing backslash would escape the quote
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"", "\"\""},
    };
    for (const auto& [arg, quoted] : cases) EXPECT_EQ(QuotedArgument(arg), quoted) << arg;
}

TEST(ServiceOptions, TheServiceRunsTheWatchOnTheRoutesWithItsLog) {
    // Filled in by hand, without the parser. No log file is set, so the line must name one made
    // from the routes file by adding ".log".
    ServiceOptions o;
    o.name = "carry";
    o.routesFile = "D:\\carry\\routes.ini";
    EXPECT_EQ(ServiceRunArguments(o),
              "service run --name carry --routes D:\\carry\\routes.ini --log "
              "D:\\carry\\routes.ini.log");
    // The same options with more set. Only the values that contain a space get quotes; the routes
    // and log paths stay bare.
    o.name = "two words";
    o.logFile = "E:\\logs\\carry.log";
    o.statusFile = "E:\\state\\carry status.json";
    EXPECT_EQ(ServiceRunArguments(o),
              "service run --name \"two words\" --routes D:\\carry\\routes.ini --log "
              "E:\\logs\\carry.log --status \"E:\\state\\carry status.json\"");

    // The log's rotation goes to the watch as given at install.
    ServiceOptions r;
    std::string error;
    bool help = false;
    ASSERT_TRUE(ParseServiceOptions({"install", "--routes", "D:\\r.ini", "--log-size", "10MB",
                                     "--log-keep", "3"},
                                    r, error, help))
        << error;
    // The size is passed on as the text "10MB", not as a count of bytes, so the watch reads it by
    // its own rules.
    EXPECT_EQ(ServiceRunArguments(r),
              "service run --name carry --routes D:\\r.ini --log D:\\r.ini.log --log-size 10MB "
              "--log-keep 3");
    // A bad size is refused at install, before it could be registered in a command line that the
    // watch would then reject at each start.
    EXPECT_FALSE(ParseServiceOptions({"install", "--routes", "D:\\r.ini", "--log-size", "10XB"}, r,
                                     error, help));
    EXPECT_EQ(error, "--log-size takes a size from 1KB to 1024GB (such as 10MB)");
}
