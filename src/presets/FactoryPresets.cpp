/*
 * Supplies a single "Init" preset that changes no parameters, one category holding it, and the
 * same empty effects baseline for every index.
 */
#include "FactoryPresets.h"

const std::vector<PresetDef>& factoryPresets()
{
    static const std::vector<PresetDef> list { { "Init", {} } };
    return list;
}

const std::vector<std::pair<const char*, int>>& presetCategories()
{
    static const std::vector<std::pair<const char*, int>> cats { { "Essentials", 1 } };
    return cats;
}

const PresetSettings& categoryFxBaseline (int)
{
    static const PresetSettings none;
    return none;
}
