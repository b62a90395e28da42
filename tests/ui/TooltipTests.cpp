#include "EditorTestSupport.h"

#include <functional>
#include <set>
#include <typeinfo>

namespace
{
juce::String describe (juce::Component& c)
{
    return juce::String (typeid (c).name()) + " \"" + c.getTitle() + "\" at " + c.getBounds().toString();
}

void forEachShowing (juce::Component& root, const std::function<void (juce::Component&)>& fn)
{
    for (auto* child : root.getChildren())
        if (child->isVisible())
        {
            fn (*child);
            forEachShowing (*child, fn);
        }
}
} // namespace

// Every control of the window, on every page of the display, in the plug-in and in the Standalone,
// has help for the pointer: every visible component that can show a tooltip has one, and wherever
// the pointer rests on anything but the window's own background, the component under it (the one
// the tooltip window asks) has some.
TEST (EditorTooltips, EveryVisibleControlOnEveryPageHasHelp)
{
    for (const bool standalone : { false, true })
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_Undefined);
        TavrelSynthProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        TavrelSynthEditor e (processor);
        e.setSize (TavrelSynthEditor::minWidth, TavrelSynthEditor::minHeight);
        e.setVisible (true); // the pointer only finds what is visible
        EXPECT_EQ (e.tempoField.isVisible(), standalone);

        for (int tab = 0; tab < 5; ++tab)
        {
            e.display.showTab (tab);
            const juce::String where = juce::String (standalone ? "Standalone" : "plug-in") + ", page " + juce::String (tab);

            int clients = 0;
            forEachShowing (e, [&] (juce::Component& c)
            {
                if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
                {
                    ++clients;
                    EXPECT_TRUE (client->getTooltip().trim().isNotEmpty()) << where << ": " << describe (c);
                }
            });
            EXPECT_GT (clients, 60) << where;

            std::set<juce::Component*> silent;
            int pointsOnControls = 0;
            for (int y = 1; y < e.getHeight(); y += 4)
                for (int x = 1; x < e.getWidth(); x += 4)
                {
                    auto* c = e.getComponentAt (x, y);
                    // The framework's corner resizer is window furniture, as a host's title bar is.
                    if (c == nullptr || c == &e || dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr)
                        continue;
                    ++pointsOnControls;
                    auto* client = dynamic_cast<juce::TooltipClient*> (c);
                    if (client == nullptr || client->getTooltip().trim().isEmpty())
                        silent.insert (c);
                }
            EXPECT_GT (pointsOnControls, 20000) << where;
            for (auto* c : silent)
                ADD_FAILURE() << where << ": nothing to say under the pointer on " << describe (*c);
        }
    }
}
