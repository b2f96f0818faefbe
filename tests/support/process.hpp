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
ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {},
                          const std::string& working_dir = {});

} // namespace tvl::test
