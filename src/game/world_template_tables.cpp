// The per-track template tags of both games' worlds: the objects that get a second flag word.
#include "game/world_data.hpp"

namespace tvl::game {

namespace {

// These tables pair template tags with a number, one list for each track that has any, and two
// exported arrays gather the lists by game. Within a list every entry carries the same number: 32,
// 4, 16 and 4 in the order they stand here. The lists are private to this file, so other code
// reaches them only through the two arrays. The entries follow no sorted order (TEMPL3425 stands
// before TEMPL3258), so a binary search would miss tags.
constexpr WorldTemplateName cgm_track1[] = {
    {"TEMPL1051", 32}, {"TEMPL1053", 32}, {"TEMPL1055", 32}, {"TEMPL1057", 32}, {"TEMPL1059", 32},
    {"TEMPL1061", 32}, {"TEMPL1063", 32}, {"TEMPL1065", 32}, {"TEMPL1067", 32}, {"TEMPL1069", 32},
    {"TEMPL1072", 32}, {"TEMPL1074", 32}, {"TEMPL1076", 32}, {"TEMPL1078", 32}, {"TEMPL1376", 32},
    {"TEMPL1378", 32}, {"TEMPL1380", 32}, {"TEMPL1382", 32}, {"TEMPL1384", 32}, {"TEMPL1386", 32},
    {"TEMPL1388", 32}, {"TEMPL1390", 32}, {"TEMPL1392", 32}, {"TEMPL1394", 32}, {"TEMPL1396", 32},
    {"TEMPL1398", 32}, {"TEMPL1400", 32}, {"TEMPL1402", 32}, {"TEMPL1404", 32}, {"TEMPL1406", 32},
    {"TEMPL1408", 32}, {"TEMPL1410", 32}, {"TEMPL3420", 32}, {"TEMPL3421", 32}, {"TEMPL3423", 32},
    {"TEMPL3425", 32}, {"TEMPL3258", 32}, {"TEMPL3476", 32}, {"TEMPL3791", 32}, {"TEMPL3793", 32},
    {"TEMPL3875", 32}, {"TEMPL3876", 32}, {"TEMPL1046", 32}, {"TEMPL1049", 32}, {"TEMPL3227", 32},
    {"TEMPL3239", 32}, {"TEMPL3248", 32}, {"TEMPL3251", 32}, {"TEMPL3252", 32}, {"TEMPL3253", 32},
    {"TEMPL3254", 32}, {"TEMPL3255", 32}, {"TEMPL3256", 32}, {"TEMPL3292", 32}, {"TEMPL3295", 32},
    {"TEMPL3404", 32}, {"TEMPL3407", 32}, {"TEMPL3231", 32}, {"TEMPL3232", 32}, {"TEMPL3241", 32},
    {"TEMPL3243", 32}, {"TEMPL3244", 32}, {"TEMPL3245", 32}, {"TEMPL3293", 32},
};

constexpr WorldTemplateName cgm_track2[] = {
    {"TEMPL683", 4},  {"TEMPL684", 4},  {"TEMPL1612", 4}, {"TEMPL1613", 4}, {"TEMPL1615", 4},
    {"TEMPL1616", 4}, {"TEMPL1617", 4}, {"TEMPL1618", 4}, {"TEMPL1619", 4}, {"TEMPL1620", 4},
    {"TEMPL1621", 4}, {"TEMPL1622", 4}, {"TEMPL1623", 4}, {"TEMPL1624", 4}, {"TEMPL1625", 4},
    {"TEMPL1626", 4}, {"TEMPL1627", 4}, {"TEMPL1628", 4}, {"TEMPL1900", 4},
};

constexpr WorldTemplateName cgm_track3[] = {
    {"TEMPL3259", 16},
};

constexpr WorldTemplateName neov_track1[] = {
    {"G30579", 4}, {"G30580", 4}, {"G30581", 4}, {"G30582", 4}, {"G30583", 4},
    {"G30584", 4}, {"G30585", 4}, {"G31264", 4}, {"G31262", 4}, {"G31263", 4},
};

} // namespace

// The index is the number in the list's name minus one: cgm_track3 sits at index 2. Indices 3 to 6
// hold default lists, and a list added in front of another would shift every later track.
const std::array<WorldTemplateList, 7> cgm_world_templates{
    cgm_track1,          cgm_track2,          cgm_track3,         WorldTemplateList{},
    WorldTemplateList{}, WorldTemplateList{}, WorldTemplateList{}};
// One initializer fills index 0 only; indices 1 to 7 become default lists.
const std::array<WorldTemplateList, 8> neov_world_templates{neov_track1};

} // namespace tvl::game
