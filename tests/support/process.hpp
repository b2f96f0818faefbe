// Runs a program to its end with extra environment variables and collects what it printed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tvl::test {

struct ProcessResult {
  int exit_code = -1; // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// env: variables to set (an empty value unsets the variable) on top of this process's environment.
// closed: descriptors the program starts without (standard input by default, so it never waits
// on the test's terminal); what it writes to a closed standard output is not collected.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {},
                          const std::string& working_dir = {}, const std::vector<int>& closed = {0});

} // namespace tvl::test
