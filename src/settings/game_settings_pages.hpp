// The pages of the two games' settings windows: gameplay, music player and cheats.
#pragma once

#include "settings/cheats_page.hpp"
#include "settings/gameplay_pages.hpp"
#include "settings/music_player_pages.hpp"
