#include "EditorTestSupport.h"

#include "TextLegibility.h"
#include "ui/Theme.h"

#include <map>

namespace
{
// Paints a knob of the given range and value into an image on the window background.
juce::Image paintKnob (TavrelLookAndFeel& lnf, double lo, double hi, double value)
{
    LabeledKnob knob ("Test", theme::accent1);
    knob.setLookAndFeel (&lnf);
    knob.slider.setRange (lo, hi);
    knob.slider.setValue (value, juce::dontSendNotification);
    knob.setBounds (0, 0, 80, 110);
    juce::Image image (juce::Image::RGB, 80, 110, true);
    {
        juce::Graphics g (image);
        g.fillAll (theme::bg);
        knob.paintEntireComponent (g, false);
    }
    knob.setLookAndFeel (nullptr);
    return image;
}

// Pixels of the knob's value arc: saturated red, unlike the grey track and the white pointer.
int arcPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (p.getRed() > 120 && p.getRed() > 2 * p.getGreen() + 40)
                ++n;
        }
    return n;
}

// Ink of text drawn in light on black: the sum of brightness, and the rows it covers.
struct Ink
{
    double amount = 0.0;
    int top = -1, bottom = -1;
};

Ink inkOf (const juce::Image& image)
{
    Ink ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const float b = image.getPixelAt (x, y).getBrightness();
            if (b > 0.25f)
            {
                ink.amount += b;
                ink.top = ink.top < 0 ? y : ink.top;
                ink.bottom = y;
            }
        }
    return ink;
}

Ink textInk (const juce::Font& font, const juce::String& text)
{
    juce::Image image (juce::Image::RGB, 200, 40, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, image.getBounds(), juce::Justification::centred, false);
    return inkOf (image);
}
} // namespace

TEST (Theme, BipolarKnobsFillFromTwelveOClockUnipolarFromTheStart)
{
    TavrelLookAndFeel lnf;
    // The knob is 80 x 98 below its caption; the dial's centre is at x = 40.
    const auto leftHalf = juce::Rectangle<int> (0, 12, 37, 98);
    const auto rightHalf = juce::Rectangle<int> (43, 12, 37, 98);

    const auto centred = paintKnob (lnf, -100.0, 100.0, 0.0);
    EXPECT_EQ (arcPixels (centred, centred.getBounds()), 0) << "a bipolar knob at its centre has no value arc";

    const auto up = paintKnob (lnf, -100.0, 100.0, 50.0);
    EXPECT_GT (arcPixels (up, rightHalf), 40);
    EXPECT_EQ (arcPixels (up, leftHalf), 0) << "a positive value fills clockwise from the top only";

    const auto down = paintKnob (lnf, -100.0, 100.0, -50.0);
    EXPECT_GT (arcPixels (down, leftHalf), 40);
    EXPECT_EQ (arcPixels (down, rightHalf), 0);

    // A range starting at 0 fills from the start of the sweep, bottom left, through the left side.
    const auto unipolar = paintKnob (lnf, 0.0, 100.0, 75.0);
    EXPECT_GT (arcPixels (unipolar, leftHalf), 80);
    EXPECT_GT (arcPixels (unipolar, rightHalf), 20);
    const auto empty = paintKnob (lnf, 0.0, 100.0, 0.0);
    EXPECT_EQ (arcPixels (empty, empty.getBounds()), 0);
}

TEST (Theme, IconButtonFillsForOnAndHover)
{
    IconButton button (theme::accent1, 0);
    button.setBounds (0, 0, 20, 20);
    auto paint = [&button] (bool on, bool hover)
    {
        button.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::RGB, 20, 20, true);
        juce::Graphics g (image);
        g.fillAll (theme::bg);
        button.paintButton (g, hover, false);
        return image;
    };
    // A point inside the rounded fill but clear of the glyph, and one on the glyph's bar.
    const juce::Point<int> fill { 4, 15 }, bar { 10, 6 };

    struct Case
    {
        bool on, hover;
        juce::Colour fill;
    };
    const Case cases[] = {
        { false, false, theme::bg },
        { true, false, theme::bg.overlaidWith (theme::accent1.withAlpha (0.16f)) },
        { false, true, theme::bg.overlaidWith (theme::text.withAlpha (0.06f)) },
        { true, true, theme::bg.overlaidWith (theme::accent1.withAlpha (0.16f)).overlaidWith (theme::text.withAlpha (0.06f)) },
    };
    for (const auto& c : cases)
    {
        const auto image = paint (c.on, c.hover);
        const auto got = image.getPixelAt (fill.x, fill.y);
        EXPECT_NEAR (got.getRed(), c.fill.getRed(), 2) << "on " << c.on << " hover " << c.hover;
        EXPECT_NEAR (got.getGreen(), c.fill.getGreen(), 2) << "on " << c.on << " hover " << c.hover;
        EXPECT_NEAR (got.getBlue(), c.fill.getBlue(), 2) << "on " << c.on << " hover " << c.hover;
    }

    // The glyph: the opaque accent when on; dim grey when off.
    const auto onGlyph = paint (true, false).getPixelAt (bar.x, bar.y);
    EXPECT_GT (onGlyph.getRed(), 200);
    EXPECT_LT (onGlyph.getGreen(), 110);
    const auto offGlyph = paint (false, false).getPixelAt (bar.x, bar.y);
    EXPECT_LT (std::abs (offGlyph.getRed() - offGlyph.getGreen()), 30);
    EXPECT_GT (offGlyph.getBrightness(), theme::bg.getBrightness() + 0.15f);
}

TEST (Theme, TextButtonsUseTheDemiBoldFaceAtOneSize)
{
    TavrelLookAndFeel lnf;
    auto paintButton = [&lnf] (int height)
    {
        juce::TextButton button ("PRESETS");
        button.setLookAndFeel (&lnf);
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::black);
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        button.setBounds (0, 0, 120, height);
        juce::Image image (juce::Image::RGB, 120, height, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        button.paintEntireComponent (g, false);
        button.setLookAndFeel (nullptr);
        return inkOf (image);
    };
    const auto small = paintButton (20), large = paintButton (60);
    ASSERT_GT (small.amount, 0.0);
    EXPECT_NEAR (large.bottom - large.top, small.bottom - small.top, 1) << "the text does not grow with the button";
    EXPECT_NEAR (large.amount, small.amount, 0.1 * small.amount);

    // Demi bold really is heavier than the regular weight: a family without that weight would draw
    // the same strokes for both.
    const auto bold = textInk (theme::font (11.0f, true), "PRESETS");
    const auto regular = textInk (theme::font (11.0f, false), "PRESETS");
    EXPECT_GT (bold.amount, 1.12 * regular.amount);
    EXPECT_NEAR (small.amount, bold.amount, 0.1 * bold.amount) << "the button text is theme::font (11, true)";
}

TEST (Theme, FontsExistOnThisMachine)
{
    const auto families = juce::Font::findAllTypefaceNames();
    const auto sans = theme::font (12.0f, true);
    if (! families.contains ("Avenir Next"))
    {
        EXPECT_EQ (sans.getTypefacePtr()->getName(), "Inter");
        EXPECT_EQ (sans.getTypefacePtr()->getStyle(), "Semi Bold");
        EXPECT_EQ (theme::font (12.0f, false).getTypefacePtr()->getStyle(), "Regular");
    }
    EXPECT_FLOAT_EQ (sans.getHeight(), 12.0f);

    // The mono face is really monospaced (the usual fallback, DejaVu Sans, is not).
    const auto mono = theme::mono (10.5f);
    EXPECT_FLOAT_EQ (mono.getHeight(), 10.5f);
    EXPECT_NEAR (mono.getStringWidthFloat ("iiiiiiii"), mono.getStringWidthFloat ("MMMMMMMM"), 0.01f);
}

TEST (Theme, CaptionsAreUpperCaseAndEllipsedWhenTooWide)
{
    TavrelLookAndFeel lnf;
    auto captionInk = [&lnf] (const juce::String& caption, int width)
    {
        LabeledKnob knob (caption, theme::accent1);
        knob.setLookAndFeel (&lnf);
        knob.setBounds (0, 0, width, 60);
        juce::Image image (juce::Image::RGB, width, 13, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            knob.paint (g);
        }
        knob.setLookAndFeel (nullptr);
        return image;
    };
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    EXPECT_TRUE (same (captionInk ("Vel-Amp", 80), captionInk ("VEL-AMP", 80)));

    // Too wide: the text stops short of the edges instead of being clipped by them.
    const auto wide = captionInk ("Extraordinarily Long Caption", 60);
    int edgeInk = 0;
    for (int y = 0; y < wide.getHeight(); ++y)
        edgeInk += (wide.getPixelAt (0, y).getBrightness() > 0.2f) + (wide.getPixelAt (59, y).getBrightness() > 0.2f);
    EXPECT_EQ (edgeInk, 0);
    EXPECT_GT (inkOf (wide).amount, 10.0);
}

using uitest::EditorFixture;

// Every slider's value box in the window, the display's included, takes the window's colours: no
// outline, no background. A slider makes its box from the look-and-feel it has when the box is
// built, so controls built before they joined the window are where this goes wrong.
TEST_F (EditorFixture, EverySliderValueBoxDrawsWithoutOutline)
{
    auto& ed = open();
    int boxes = 0;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && dynamic_cast<juce::Slider*> (c.getParentComponent()) != nullptr)
        {
            ++boxes;
            EXPECT_EQ (label->findColour (juce::Label::outlineColourId).getAlpha(), 0) << c.getParentComponent()->getTitle();
            EXPECT_EQ (label->findColour (juce::Label::backgroundColourId).getAlpha(), 0) << c.getParentComponent()->getTitle();
        }
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (ed);
    EXPECT_EQ (boxes, 52); // 41 knobs, the warp knob, six matrix amounts, the two expression amounts, the LFO 2 rate and the Standalone's tempo
}

// Every choice of every menu in the window reads whole in its box at the smallest window size: its
// width in the font the box's label draws with fits the label's text area, unsquashed. The boxes
// and their lists all use the theme's sans face at one size, and every list has one item height.
TEST_F (EditorFixture, EveryChoiceReadsWholeInItsBoxAtTheSmallestSize)
{
    auto& ed = open();
    ed.setSize (TavrelSynthEditor::minWidth, TavrelSynthEditor::minHeight);
    const auto themeFace = theme::font (12.0f, false).getTypefacePtr()->getName();

    std::vector<juce::ComboBox*> boxes;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            boxes.push_back (box);
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (ed);
    ASSERT_EQ (boxes.size(), 25u) << "6 in the panels, the voices and bend menus, the warp mode, 12 in the matrix, "
                                     "the two expression targets, LFO 2's shape and division";

    float boxFontHeight = 0.0f;
    int itemHeight = 0, choices = 0;
    for (auto* box : boxes)
    {
        juce::Label* label = nullptr;
        for (auto* child : box->getChildren())
            if (auto* l = dynamic_cast<juce::Label*> (child))
                label = l;
        ASSERT_NE (label, nullptr) << box->getTitle();

        auto& lf = label->getLookAndFeel();
        const auto font = lf.getLabelFont (*label);
        const auto area = lf.getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds());
        const auto name = (box->getTitle().isNotEmpty() ? box->getTitle() : "the menu ending " + box->getItemText (box->getNumItems() - 1))
                        + " (" + juce::String (box->getWidth()) + " px)";
        EXPECT_EQ (font.getTypefacePtr()->getName(), themeFace) << name;
        EXPECT_LE (font.getHeight(), (float) area.getHeight()) << name;
        if (boxFontHeight == 0.0f)
            boxFontHeight = font.getHeight();
        EXPECT_FLOAT_EQ (font.getHeight(), boxFontHeight) << name << ": one size in every box";
        EXPECT_LE (label->getRight(), box->getWidth() - 12) << name << ": the arrow keeps its room";

        auto& boxLf = box->getLookAndFeel();
        const auto options = boxLf.getOptionsForComboBoxPopupMenu (*box, *label);
        const auto listFont = boxLf.getPopupMenuFont();
        EXPECT_EQ (listFont.getTypefacePtr()->getName(), themeFace) << name;

        for (int i = 0; i < box->getNumItems(); ++i, ++choices)
        {
            const auto text = box->getItemText (i);
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font, text, 0.0f, 0.0f);
            const float width = glyphs.getBoundingBox (0, -1, true).getWidth();
            // An action such as "Import Wavetable..." lives only in the list: the box never shows it.
            if (box->getItemId (i) != WavetableMenu::importItemId)
                EXPECT_LE (width, (float) area.getWidth()) << name << " \"" << text << "\"";

            int w = 0, h = 0;
            boxLf.getIdealPopupMenuItemSizeWithOptions (text, false, options.getStandardItemHeight(), w, h, options);
            if (itemHeight == 0)
                itemHeight = h;
            EXPECT_EQ (h, itemHeight) << name << " \"" << text << "\": one item height in every list";
            // The list draws an item's text no taller than its height allows; the font must fit whole.
            EXPECT_LE (listFont.getHeight(), (float) (h - 2) / 1.3f) << name;
        }
    }
    // The table menus: 12 tables and the import item; then 5 voice counts, 49 bend ranges and the
    // expression rows' two target menus.
    EXPECT_EQ (choices, 6 * 8 + 6 * 13 + 2 * 13 + 7 + 6 + 5 + 9 + 5 + 5 + 9 + 5 + 49 + 2 * 13);

    // A menu that asks for no item height of its own, like the preset menu, gets the same items.
    int w = 0, h = 0;
    ed.getLookAndFeel().getIdealPopupMenuItemSize ("Rainforest S&H", false, 0, w, h);
    EXPECT_EQ (h, itemHeight);
}

// Every text colour the theme offers reads against every background it is drawn on: a contrast
// ratio of at least 4.5:1 (WCAG's level for small text).
TEST (Theme, TextColoursReadOnTheirBackgrounds)
{
    const juce::Colour display = theme::panel.brighter (0.05f); // the top of the display's gradient, its lightest
    struct Case
    {
        const char* name;
        juce::Colour text;
        std::vector<juce::Colour> backgrounds;
    };
    const std::vector<juce::Colour> everywhere { theme::bg, theme::panel, theme::panelUp, display };
    TavrelLookAndFeel lnf;
    const Case cases[] = {
        { "text", theme::text, everywhere },
        { "textDim", theme::textDim, everywhere },
        { "accent1 (links, matrix rows)", theme::accent1, everywhere },
        { "a switched-on button's word", lnf.findColour (juce::TextButton::textColourOnId),
          { theme::panelUp.overlaidWith (lnf.findColour (juce::TextButton::buttonOnColourId)),
            theme::panel.overlaidWith (lnf.findColour (juce::TextButton::buttonOnColourId)) } },
        { "a menu's words", lnf.findColour (juce::PopupMenu::textColourId), { lnf.findColour (juce::PopupMenu::backgroundColourId) } },
        { "a box's words", lnf.findColour (juce::ComboBox::textColourId), { lnf.findColour (juce::ComboBox::backgroundColourId) } },
    };
    for (const auto& c : cases)
        for (const auto& back : c.backgrounds)
            EXPECT_GE (legibility::contrast (c.text, back), 4.5) << c.name << " on " << back.toDisplayString (false);
}

// Whatever the window writes at 100 %, on every page of the display, in the plug-in and in the
// Standalone: no glyph smaller than the theme's smallest size, none fainter than 4.5:1 against
// what it is drawn on.
TEST (Theme, EveryTextInTheWindowIsLargeAndClearEnough)
{
    for (const bool standalone : { false, true })
    {
        const auto processor = uitest::makeProcessor (standalone);
        TavrelSynthEditor e (*processor);
        for (const auto size : { juce::Point<int> (TavrelSynthEditor::defaultWidth, TavrelSynthEditor::defaultHeight),
                                 juce::Point<int> (TavrelSynthEditor::minWidth, TavrelSynthEditor::minHeight) })
        {
            e.setSize (size.x, size.y);
            for (int tab = 0; tab < 5; ++tab)
            {
                e.display.showTab (tab);
                const auto glyphs = legibility::glyphsOf (e);
                ASSERT_GT (glyphs.size(), 500u);
                std::map<juce::String, int> faults; // one line per kind of fault, with its first place
                for (const auto& g : glyphs)
                {
                    // The word mark (19 px) is the logo, glow and all: not text to read.
                    if (g.height >= 18.0f)
                        continue;
                    juce::String fault;
                    if (g.height < theme::smallestSize - 0.01f)
                        fault << "height " << g.height << " ";
                    if (g.plainColour && g.contrastRatio() < 4.5)
                        fault << "contrast " << juce::String (g.contrastRatio(), 2) << ":1 (" << g.seen().toDisplayString (false)
                              << " on " << g.under.toDisplayString (false) << ") ";
                    if (fault.isNotEmpty() && faults.count (fault) == 0)
                        faults[fault] = 0, ADD_FAILURE() << (standalone ? "Standalone" : "plug-in") << " " << size.x << "x" << size.y
                                                           << ", page " << tab << ": " << fault << "at " << g.at.toString();
                }
            }
        }
    }
}
