// The GPU test rig (window, context, read-back) shared by every test folder.
#pragma once

#include "support/gpu_fixture.hpp"
