# Warnings for the project's own code only (third-party headers come in as system includes).
add_library(tvl_warnings INTERFACE)
target_compile_options(tvl_warnings INTERFACE -Wall -Wextra)
