// The program's entry point.
#include "app/startup.hpp"

int main(int argc, char** argv) { return tvl::run_main(argc, argv); }
