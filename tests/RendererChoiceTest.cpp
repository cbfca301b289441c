// Which renderer draws the window: the accelerated one, unless it is a rasteriser on the CPU or the player says.
#include <gtest/gtest.h>

#include <string>

#include "engine/backends/sdl/SdlRendererChoice.h"

using namespace engine;

namespace {

// Each row goes through ChooseRenderer, and both the decision and the sentence that explains it
// are checked. The rows fix an order: the option comes before the variable, the variable before
// what the GL string suggests. With no accelerated driver at all, even a wish for one ends in
// software.
TEST(RendererChoiceTest, ACpuRasteriserGivesWayToTheSoftwareRendererUnlessTheOptionOrVariableSaysOtherwise) {
    const auto A = RendererWish::Auto, S = RendererWish::Software, G = RendererWish::Accelerated;
    const char* llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
    // A real card whose string also holds "LLVM 15.0.6", just as llvmpipe's does: a test for
    // "LLVM" alone would wrongly send this card to software.
    const char* card = "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)";
    struct Case {
        const char* driver;
        const char* gl;
        RendererWish option;
        const char* env;
        bool software;
        const char* says;  // a part of the reason
        // Defaulted so that a row may leave it out; the last three rows set it to true.
        bool noDevice = false;
    };
    const Case cases[] = {
        {"opengl", llvmpipe, A, nullptr, true, "rasterises on the CPU"},
        {"opengles2", "softpipe", A, nullptr, true, "opengles2 on softpipe"},
        {"opengl", "Google SwiftShader", A, "", true, "rasterises on the CPU"},
        {"opengl", "Software Rasterizer", A, nullptr, true, "rasterises on the CPU"},
        {"opengl", card, A, nullptr, false, "accelerated, opengl on AMD"},
        {"opengles2", "Mali-G78", A, "auto", false, "accelerated"},
        {"vulkan", "", A, nullptr, false, "accelerated, vulkan"},  // no GL string: nothing says it is the CPU's
        {"opengl", llvmpipe, G, nullptr, false, "asked for by --renderer"},
        {"opengl", llvmpipe, A, "accelerated", false, "asked for by HAYMAW_RENDERER"},
        {"opengl", llvmpipe, A, "ACCELERATED", false, "HAYMAW_RENDERER"},
        {"opengl", card, S, nullptr, true, "asked for by --renderer (accelerated: opengl on AMD"},
        {"opengl", card, A, "software", true, "asked for by HAYMAW_RENDERER"},
        {"opengl", card, G, "software", false, "--renderer"},  // the option wins over the variable
        {"opengl", llvmpipe, S, "accelerated", true, "--renderer"},
        {"opengl", card, A, "fast", false, "HAYMAW_RENDERER=fast is none of"},
        {"opengl", llvmpipe, A, "fast", true, "ignored"},
        {"", "", A, nullptr, true, "no accelerated renderer"},
        {"", "", G, nullptr, true, "no accelerated renderer"},  // asked for, but there is none
        {"", "", S, nullptr, true, "asked for by --renderer"},
        {"software", "", G, nullptr, true, "the one SDL made"},
        // No graphics card's device files: nothing accelerated is made unless asked for.
        {"", "", A, nullptr, true, "no graphics device", true},
        {"", "", A, "fast", true, "ignored", true},
        {"opengl", llvmpipe, A, "accelerated", false, "asked for by HAYMAW_RENDERER", true},
    };
    for (const Case& c : cases) {
        const RendererChoice choice = ChooseRenderer(c.driver, c.gl, c.option, c.env, c.noDevice);
        // The row spelled out for a failure message. A null env is printed as "(unset)", since a
        // null pointer must not be appended to a string; an empty variable prints as nothing,
        // which keeps the two apart.
        const std::string what = std::string(c.driver) + " / " + c.gl + " / option " +
                                 std::to_string(static_cast<int>(c.option)) + " / env " + (c.env ? c.env : "(unset)") +
                                 ": " + choice.why;
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(choice.software, c.software) << what;
        EXPECT_NE(choice.why.find(c.says), std::string::npos) << what;
    }
}

TEST(RendererChoiceTest, WishesAreReadInAnyCaseAndNothingElseIsTakenForOne) {
    EXPECT_EQ(ParseRendererWish("software"), RendererWish::Software);
    EXPECT_EQ(ParseRendererWish("Accelerated"), RendererWish::Accelerated);
    EXPECT_EQ(ParseRendererWish("AUTO"), RendererWish::Auto);
    // "software " fails for its trailing space: the text is matched whole, without trimming. The
    // empty string is no wish either, which is why an empty variable in the table above leaves the
    // choice to the driver.
    for (const char* bad : {"", "soft", "gpu", "software ", "opengl"})
        EXPECT_FALSE(ParseRendererWish(bad).has_value()) << bad;
    // The variable counts while the option is Auto. A variable that cannot be read leaves Auto
    // standing, so "nonsense" neither forces a renderer nor stops the choice.
    EXPECT_EQ(EffectiveWish(RendererWish::Auto, "software"), RendererWish::Software);
    EXPECT_EQ(EffectiveWish(RendererWish::Accelerated, "software"), RendererWish::Accelerated);
    EXPECT_EQ(EffectiveWish(RendererWish::Auto, "nonsense"), RendererWish::Auto);
}

}  // namespace
