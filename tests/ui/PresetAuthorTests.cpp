#include "EditorTestSupport.h"

#include "../TempUserFolder.h"
#include "RenderJob.h"
#include "presets/PresetFile.h"

#include <sstream>

namespace
{
struct PresetAuthorShared : uitest::EditorFixture
{
    testutil::TempUserFolder user;
};
} // namespace

// The author typed into the editor's Save As is the one the renderer's --save-preset signs with:
// both keep it in one place, beside the user's presets.
TEST_F (PresetAuthorShared, TheEditorsAuthorSignsTheRenderersPresets)
{
    auto& e = open();
    EXPECT_TRUE (e.presets->waitForScan());
    ASSERT_TRUE (e.presets->saveAs ("Mine", "EDM", "  Ana Lima ", "").wasOk());

    const auto file = user.root.getChildFile ("rendered.tavrelpreset");
    std::ostringstream out, err;
    ASSERT_EQ (render::run ({ "--save-preset", file.getFullPathName(), "--tail", "0", "-o",
                              user.root.getChildFile ("o.wav").getFullPathName() },
                            out, err, false),
               0)
        << err.str();
    presetfile::Preset saved;
    ASSERT_TRUE (presetfile::readFile (file, saved).wasOk());
    EXPECT_EQ (saved.author, "Ana Lima");
}
