// The GPU test fixture (window, context, validation check) shared by every test folder.
#pragma once

#include "support/render_test_support.hpp"
