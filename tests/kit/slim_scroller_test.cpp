// SPDX-License-Identifier: MIT
#include "kit/slim_scroller_fade.h"
#include "kit/slim_scroller_state.h"

#include <limits>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Used as a scroll position because NaN != NaN, which makes even NaN to NaN count as a change.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// In the overlay style the knob starts hidden; the legacy style, where it always shows, has its
// own test below.
SlimScrollerFade overlayFade()
{
    SlimScrollerFade fade;
    fade.setOverlay(true);
    return fade;
}

// Times are in seconds, and valueChanged takes (now, old value, new value). After a change at 100
// the knob stays at 1 until 101 and then fades linearly over 0.3 s: 0.5 at 101.15 and 0 at 101.3.
// nextChange gives the end of the wait while waiting, gives the queried time itself during the
// fade so the caller keeps redrawing, and gives nothing before the first change or once the knob
// is hidden.
TEST(SlimScrollerFade, OverlayKnobHiddenUntilFirstChangeThenFades)
{
    SlimScrollerFade fade = overlayFade();
    EXPECT_EQ(fade.shown(0), 0);
    EXPECT_EQ(fade.shown(100), 0);
    EXPECT_FALSE(fade.nextChange(100));

    fade.valueChanged(100, 0, 0.1);
    EXPECT_EQ(fade.shown(100), 1);
    EXPECT_EQ(fade.shown(101), 1);
    EXPECT_EQ(fade.nextChange(100.5), 101);
    // Over 0.3 s after the second of waiting, linearly.
    EXPECT_NEAR(fade.shown(101.15), 0.5, 1e-9);
    EXPECT_EQ(fade.nextChange(101.15), 101.15);
    EXPECT_EQ(fade.shown(101.3), 0);
    EXPECT_EQ(fade.shown(105), 0);
    EXPECT_FALSE(fade.nextChange(101.3));
}

// A change every 0.25 s keeps restarting the one-second wait, so the knob stays at 1. The last
// change is at 14.75, so the knob holds until 15.75 and is gone at 16.05.
TEST(SlimScrollerFade, ContinuousScrollingKeepsFullStrength)
{
    SlimScrollerFade fade = overlayFade();
    double position = 0;
    for (double now = 10; now < 15; now += 0.25) {
        fade.valueChanged(now, position, position + 0.01);
        position += 0.01;
        EXPECT_EQ(fade.shown(now + 0.2), 1) << now;
    }
    // The last change was at 14.75: faded out 1.3 s later.
    EXPECT_EQ(fade.shown(15.75), 1);
    EXPECT_GT(fade.shown(15.9), 0);
    EXPECT_EQ(fade.shown(16.05), 0);
}

// An old value equal to the new one is no change. The call at 1.9 therefore does not restart the
// wait that began at 1, and the knob is hidden by 2.3 (1 + 1.3). NaN to NaN at 3.9 does restart
// the wait, so the knob still shows at 4.5.
TEST(SlimScrollerFade, SameValueNeitherShowsNorRestartsTheWait)
{
    SlimScrollerFade fade = overlayFade();
    fade.valueChanged(0, 0.4, 0.4);
    EXPECT_EQ(fade.shown(0), 0);

    fade.valueChanged(1, 0.4, 0.5);
    fade.valueChanged(1.9, 0.5, 0.5);
    EXPECT_EQ(fade.shown(2.3), 0);

    // A value that is no number counts as a change.
    fade.valueChanged(3, 0.5, NaN);
    EXPECT_EQ(fade.shown(3), 1);
    fade.valueChanged(3.9, NaN, NaN);
    EXPECT_EQ(fade.shown(4.5), 1);
}

// While hovered the knob holds at 1 and nextChange reports nothing to schedule. Leaving at 70
// starts the wait: 1 at 70.9 and 0 at 71.3.
TEST(SlimScrollerFade, HoveredKnobNeverFades)
{
    SlimScrollerFade fade = overlayFade();
    fade.pointerEntered(0);
    EXPECT_EQ(fade.shown(0), 1);
    EXPECT_EQ(fade.shown(60), 1);
    // Scrolling under a resting pointer keeps it shown too.
    fade.valueChanged(61, 0, 0.3);
    EXPECT_EQ(fade.shown(65), 1);
    EXPECT_FALSE(fade.nextChange(65));

    // Leaving starts the second of waiting.
    fade.pointerExited(70);
    EXPECT_EQ(fade.shown(70.9), 1);
    EXPECT_EQ(fade.shown(71.3), 0);
}

TEST(SlimScrollerFade, ChangeDuringFadeShowsAtOnce)
{
    SlimScrollerFade fade = overlayFade();
    fade.valueChanged(0, 0, 0.2);
    EXPECT_LT(fade.shown(1.2), 1);
    fade.valueChanged(1.2, 0.2, 0.3);
    EXPECT_EQ(fade.shown(1.2), 1);
    EXPECT_EQ(fade.shown(2.2), 1);
    EXPECT_EQ(fade.shown(2.5), 0);

    fade.valueChanged(3, 0.3, 0.4);
    fade.pointerEntered(4.1);
    EXPECT_EQ(fade.shown(10), 1);
}

// In the non-overlay style the knob stays at 1 whatever the events, and nextChange reports
// nothing. Setting overlay again hides the knob, and switching back shows it at once, even with a
// fade pending.
TEST(SlimScrollerFade, LegacyStyleAlwaysShows)
{
    SlimScrollerFade fade;
    fade.setOverlay(false);
    EXPECT_EQ(fade.shown(0), 1);
    fade.valueChanged(1, 0, 0.5);
    fade.pointerEntered(2);
    fade.pointerExited(3);
    EXPECT_EQ(fade.shown(100), 1);
    EXPECT_FALSE(fade.nextChange(3));

    // Setting the style again resets the knob and drops a pending fade.
    fade.setOverlay(true);
    EXPECT_EQ(fade.shown(100), 0);
    fade.valueChanged(101, 0.5, 0.6);
    fade.setOverlay(false);
    EXPECT_EQ(fade.shown(103), 1);
}

// The knob's opacity is the shown value times 0.55, so 0.5 gives 0.275.
TEST(SlimScrollerFade, KnobAlphaNeverFullStrength)
{
    EXPECT_DOUBLE_EQ(SlimScrollerFade::knobAlpha(1), 0.55);
    EXPECT_DOUBLE_EQ(SlimScrollerFade::knobAlpha(0.5), 0.275);
    EXPECT_EQ(SlimScrollerFade::knobAlpha(0), 0);
}

// The injected clock lets update() re-read a time the test controls. shownChanged fires three
// times: 0 to 1 on setPosition, 1 to 0.5, and 0.5 to 0.
TEST(SlimScrollerState, FollowsPositionAndHoverOnATestClock)
{
    double now = 50;
    SlimScrollerState state;
    state.setClock([&now] { return now; });
    QSignalSpy shownChanges(&state, &SlimScrollerState::shownChanged);

    EXPECT_TRUE(state.overlay());
    EXPECT_EQ(state.shown(), 0);

    state.setPosition(0.25);
    EXPECT_EQ(state.shown(), 1);
    EXPECT_DOUBLE_EQ(state.knobAlpha(), 0.55);

    now = 51.15;
    state.update();
    EXPECT_NEAR(state.shown(), 0.5, 1e-9);
    now = 51.3;
    state.update();
    EXPECT_EQ(state.shown(), 0);
    EXPECT_EQ(shownChanges.count(), 3);

    state.setHovered(true);
    now = 60;
    state.update();
    EXPECT_EQ(state.shown(), 1);
    state.setHovered(false);
    now = 61.3;
    state.update();
    EXPECT_EQ(state.shown(), 0);

    state.setOverlay(false);
    EXPECT_EQ(state.shown(), 1);
}

// Uses the real clock and the state's own timer. The first wait of 3000 ms covers the one-second
// wait and the start of the fade; the loop then follows each emission until the knob reaches 0, or
// until a second passes with none.
TEST(SlimScrollerState, FadesOnItsOwnTimer)
{
    SlimScrollerState state;
    state.setPosition(0.5);
    ASSERT_EQ(state.shown(), 1);
    QSignalSpy shownChanges(&state, &SlimScrollerState::shownChanged);
    // One second of waiting and the fade itself, on the real clock.
    EXPECT_TRUE(shownChanges.wait(3000));
    while (state.shown() > 0 && shownChanges.wait(1000)) {}
    EXPECT_EQ(state.shown(), 0);
}

} // namespace
