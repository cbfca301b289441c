// Reading boards and scripts for scripted runs: a fault names the file and the line.
#include <gtest/gtest.h>

#include "Assets/Code/Rules/BoardText.h"
#include "apps/haymaw/Playback.h"

using Assets::Code::Rules::Cell;
using Assets::Code::Rules::ParseBoard;
using haymaw::ParseScript;
using haymaw::ScriptStep;

TEST(PlaybackParse, BoardsAreFiveLinesOfFiveTileValues) {
    std::string error;
    auto ok =
        ParseBoard("11 12 13 21 22\n23 31 32 33 11\n11 11 12 12 13\n21 21 22 22 23\n31 31 32 32 33\n", "b.txt", error);
    ASSERT_TRUE(ok) << error;
    // A Cell is column first, then row, with rows counted from the bottom: the first text line is
    // row 4 and the last is row 0. So {2, 4} is the third value of the first line, 13, and {4, 0}
    // the fifth value of the last line, 33.
    EXPECT_EQ(((*ok)[Cell{2, 4}]), 13);
    EXPECT_EQ(((*ok)[Cell{4, 0}]), 33);
    EXPECT_TRUE(ParseBoard("11 12 13 21 22\r\n23 31 32 33 11\r\n11 11 12 12 13\r\n21 21 22 22 23\r\n31 31 32 32 33",
                           "b.txt", error));
    // Blank lines after the board (an editor's, a CR's) are no sixth line.
    EXPECT_TRUE(ParseBoard("11 12 13 21 22\n23 31 32 33 11\n11 11 12 12 13\n21 21 22 22 23\n31 31 32 32 33\n\n  \r\n\n",
                           "b.txt", error))
        << error;

    struct Bad {
        std::string text;
        std::string where;
    };
    // A board that stops early is blamed on the first line it lacks: two good lines give b.txt:3:,
    // and empty text gives b.txt:1:. A blank line between rows counts as a faulty row, unlike
    // blanks after the fifth.
    const Bad bad[] = {
        {"11 12 13 21\n", "b.txt:1:"},
        {"11 12 13 21 22\n11 12 13 21 40\n", "b.txt:2:"},
        {"11 12 13 21 22\n11 12 13 21 1x\n", "b.txt:2:"},
        {"11 12 13 21 22\n11 12 13 21 10\n", "b.txt:2:"},
        {"11 12 13 21 22\n11 12 13 21 22\n", "b.txt:3:"},
        {"11 12 13 21 22\n\n11 12 13 21 22\n11 12 13 21 22\n11 12 13 21 22\n11 12 13 21 22\n", "b.txt:2:"},
        {"", "b.txt:1:"},
    };
    for (const Bad& b : bad) {
        // Several cases expect the same prefix, so a message left from the case before could pass
        // for this one.
        error.clear();
        EXPECT_FALSE(ParseBoard(b.text, "b.txt", error)) << b.text;
        EXPECT_EQ(error.rfind(b.where, 0), 0u) << error;
    }
}

TEST(PlaybackParse, ScriptStepsAndTheirFaults) {
    std::string error;
    auto steps = ParseScript(
        "down 0.1 -0.2\nmove 0.3 0.2\nup\n\n# note\nwait 0.75\nquiet\ndrag row 4 by -6\n"
        "drag column 0 by 3\n",
        "s.txt", error);
    ASSERT_TRUE(steps) << error;
    ASSERT_EQ(steps->size(), 7u);
    EXPECT_EQ((*steps)[0].kind, ScriptStep::Kind::Down);
    EXPECT_FLOAT_EQ((*steps)[0].y, -0.2f);
    EXPECT_EQ((*steps)[3].kind, ScriptStep::Kind::Wait);
    EXPECT_DOUBLE_EQ((*steps)[3].seconds, 0.75);
    EXPECT_EQ((*steps)[5].kind, ScriptStep::Kind::DragRow);
    EXPECT_EQ((*steps)[5].line, 4);
    EXPECT_EQ((*steps)[5].cells, -6);
    EXPECT_EQ((*steps)[6].sourceLine, 9);

    for (const char* bad : {"up\njump\n", "up\ndown 1\n", "up\nwait -1\n", "up\ndrag row 5 by 1\n",
                            "up\ndrag diagonal 1 by 1\n", "up\nmove 1 nan\n", "up\nquiet now\n"}) {
        error.clear();
        EXPECT_FALSE(ParseScript(bad, "s.txt", error)) << bad;
        EXPECT_EQ(error.rfind("s.txt:2:", 0), 0u) << error;
    }
}
