// SPDX-License-Identifier: MIT
#include <algorithm>
#include <cmath>
#include <memory>

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "kit/palette.h"
#include "kit/register_fonts.h"
#include "support/accessible_tree.h"
#include "support/text_placement.h"
#include "timeline/panels/event_panel_model.h"
#include "timeline/panels/panel_fixture.h"
#include "timeline/panels/profile_panel_model.h"
#include "timeline/panels/summary_panel_model.h"

namespace {

// One panel in a window as wide as the Timeline's side panel, on the
// window's paper.
class PanelWindow
{
public:
    // type: "EventPanel" or "ProfilePanel".
    bool show(QObject *model, const char *type, QString &errors, int height = 760, const char *property = "model")
    {
        // Builds the frame window from inline QML at 337 wide on Colors.paper. A failed create()
        // leaves m_window null, and the check below catches that.
        QQmlComponent frame(&m_engine);
        frame.setData("import QtQuick\nimport Kivimo.Kit\nWindow { width: 337; color: Colors.paper }", QUrl());
        m_window.reset(qobject_cast<QQuickWindow *>(frame.create()));
        QQmlComponent panel(&m_engine);
        // The type name is appended to an import of Kivimo.TimelinePanels, so it must name a type
        // there. An unknown name leaves the component not ready, and m_panel is then never set.
        panel.setData(QByteArray("import Kivimo.TimelinePanels\n") + type + " {}", QUrl());
        if (panel.isReady()) {
            // The model is handed over as an initial property under the given name, so the panel's
            // bindings see it when the panel is created. SummaryPanel takes it as "summary", the
            // other panels as "model".
            m_panel.reset(qobject_cast<QQuickItem *>(
                panel.createWithInitialProperties({{QString::fromLatin1(property), QVariant::fromValue(model)}})));
        }
        // The errors of both components are joined, so a failure in either the frame or the panel
        // reaches the caller's message.
        if (!m_window || !m_panel) {
            for (const QQmlError &error : frame.errors() + panel.errors())
                errors += error.toString() + QLatin1Char('\n');
            return false;
        }
        // Sizes are set after creation. The window takes the requested height, 760 by default. The
        // panel is parented to the content item without anchors, so it is sized by hand to fill
        // it.
        m_window->resize(337, height);
        m_panel->setParentItem(m_window->contentItem());
        m_panel->setSize(m_window->size());
        m_window->show();
        // Activation is requested so key presses such as Escape can reach the window later. Tests
        // that send keys still wait for qWaitForWindowActive.
        m_window->requestActivate();
        // An unexposed window would give a blank grab and clicks that land nowhere, so show fails
        // here. The message replaces, rather than adds to, whatever errors held.
        if (!QTest::qWaitForWindowExposed(m_window.get())) {
            errors = QStringLiteral("the panel's window was never exposed");
            return false;
        }
        return true;
    }

    // Keeps a picture of the window in the build tree.
    QImage picture(const QString &name)
    {
        // Let bindings and layouts settle after the last change of the model.
        QTest::qWait(50);
        // grabWindow returns an image in physical pixels, so its size is the window size times the
        // device pixel ratio; pixelAt scales points to match.
        QImage image = m_window->grabWindow();
        // KIVIMO_PANEL_PICTURES is a directory given at build time. The save result is not
        // checked, so a failed write does not fail a test.
        image.save(QStringLiteral(KIVIMO_PANEL_PICTURES "/") + name);
        return image;
    }

    // Searches all QObject descendants of the panel by objectName and returns null when none
    // matches. Tests that call isVisible() straight on the result assume the name exists.
    QQuickItem *item(const char *name) const { return m_panel->findChild<QQuickItem *>(QLatin1String(name)); }

    void click(const char *name)
    {
        QQuickItem *button = item(name);
        // ASSERT_TRUE in a void helper returns only from click, so the calling test goes on after
        // a missing button, with the failure recorded.
        ASSERT_TRUE(button) << name;
        // mapToScene gives the window's logical coordinates, which are what QTest::mouseClick
        // expects.
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    QQuickWindow *window() const { return m_window.get(); }
    QQuickItem *panel() const { return m_panel.get(); }

private:
    // Members are destroyed in reverse order: the panel first, then the window, then the engine,
    // so the QML objects die while their engine still exists.
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_panel;
};

class PanelPictures : public PanelFixture
{
protected:
    // Fonts are registered once for the whole suite, before any panel is drawn.
    static void SetUpTestSuite() { registerFonts(); }

    void SetUp() override
    {
        PanelFixture::SetUp();
        // Each test starts with the app already recorded 86400 * 3 seconds, three days, before the
        // clock's time.
        m_store->appID(QStringLiteral("us.zoom.xos"), QStringLiteral("zoom.us"), m_clock.time - 86400 * 3);
    }

    // Shows the panel of the model and waits for its first load to be drawn.
    template<typename Model>
    ::testing::AssertionResult showLoaded(PanelWindow &window, Model &model, const char *type, int height = 760)
    {
        QString errors;
        if (!window.show(&model, type, errors, height))
            return ::testing::AssertionFailure() << errors.toStdString();
        // A QML failure and a load that never answers are reported with different messages, so a
        // failing test shows which step stopped it.
        if (!loadOf(model))
            return ::testing::AssertionFailure() << "the panel's load never answered";
        return ::testing::AssertionSuccess();
    }

    // An item of the panel that is drawn.
    ::testing::AssertionResult shown(PanelWindow &window, const char *name)
    {
        QQuickItem *found = window.item(name);
        if (!found)
            return ::testing::AssertionFailure() << name << " is missing";
        // Being visible is not enough: an item with zero width or height also counts as not drawn.
        if (!found->isVisible() || found->width() <= 0 || found->height() <= 0)
            return ::testing::AssertionFailure() << name << " is not drawn";
        return ::testing::AssertionSuccess();
    }

    static QColor pixelAt(const QImage &image, QQuickItem *item, QPointF at)
    {
        // Scene points are logical; multiplying by devicePixelRatio finds the pixel in the grabbed
        // image. For example, scene point (168, 6) at a ratio of 2 reads pixel (336, 12).
        const QPointF point = item->mapToScene(at) * image.devicePixelRatio();
        return image.pixelColor(point.toPoint());
    }
};

TEST_F(PanelPictures, ALiveBustedMicRow)
{
    const QString zoom = QStringLiteral("us.zoom.xos");
    // The mic use began 754 seconds before now and is never closed, unlike the closeEvent calls in
    // the other tests. The panel is expected to show it with its live tag.
    const Date start = m_clock.time - 754;
    // The Mac went locked 1500 seconds before the use began. Only that state matters here; the
    // returned id is not used.
    const std::optional<qint64> locked = m_store->openMacState(MacState::locked, start - 1500);
    Q_UNUSED(locked);
    const std::optional<qint64> app = m_store->appID(zoom, QStringLiteral("zoom.us"), start);
    m_store->insertUseEvent(*app, Sensor::mic, start, MacContext::locked,
                            {FlagReason::lockedOrIdle, FlagReason::oddHour});
    const QList<TimelineRow> rows = sessionRows();
    ASSERT_EQ(rows.size(), 1);

    EventPanelModel model(*m_monitor, *m_reader, m_clock, m_calendar, m_actions);
    model.setRow(rows.first());
    PanelWindow window;
    ASSERT_TRUE(showLoaded(window, model, "EventPanel"));
    const QImage image = window.picture(QStringLiteral("event_live_mic.png"));
    EXPECT_TRUE(shown(window, "liveTag"));
    EXPECT_TRUE(shown(window, "whyBusted"));
    EXPECT_TRUE(shown(window, "keepAnEye"));
    EXPECT_TRUE(shown(window, "explanation"));
    // A mic row that has not been answered shows neither the server list nor the answered note;
    // the upload test below shows both.
    EXPECT_FALSE(window.item("servers")->isVisible());
    EXPECT_FALSE(window.item("answered")->isVisible());
    // The answers sit at the bottom of the panel, 24 above its edge.
    QQuickItem *answers = window.item("answers");
    // The answers' bottom edge in scene coordinates should sit at 760 - 24 = 736, the default
    // window height less the margin, within one pixel.
    EXPECT_NEAR(answers->mapToScene(QPointF(0, answers->height())).y(), 760 - 24, 1);

    // A reader hears the headline whole, tags and "LIVE" in it, and the
    // explanation under the answers.
    const QList<AccessibleElement> elements = shownAccessibleElements(window.window());
    // The headline must be one static text that joins bigText, the MIC and LIVE tags, and caption
    // with ", ". A childCount of 0 checks it is a single element, not a group of parts.
    const AccessibleElement *headline = findAccessible(
        elements, QAccessible::StaticText, model.bigText() + QStringLiteral(", MIC, LIVE, ") + model.caption());
    ASSERT_TRUE(headline) << describeAccessible(elements);
    EXPECT_EQ(headline->childCount, 0);
    expectStaticTexts(window.window(), {model.explanation()});
    expectShownTextsReachAReader(window.window());
    EXPECT_TRUE(findAccessible(elements, QAccessible::Button, QStringLiteral("Keep an eye")));
    EXPECT_TRUE(findAccessible(elements, QAccessible::Button, QStringLiteral("Let it slide")));

    // Escape closes the panel.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    QTest::keyClick(window.window(), Qt::Key_Escape);
    EXPECT_EQ(m_actions.closes, 1);
}

TEST_F(PanelPictures, ABustedUploadHourWithItsServersAndThenAnswered)
{
    const QString zoom = QStringLiteral("us.zoom.xos");
    // The network hour starts at 3 am local. The upload runs from 840 to 1500 seconds after it,
    // that is 14 to 25 minutes past.
    const Date hour = local(2026, 3, 10, 3, 0);
    const std::optional<qint64> app = m_store->appID(zoom, QStringLiteral("zoom.us"), hour);
    // Eight hosts, one of them unnamed, fill the server list. The panel shows some of them and
    // folds the rest into "and 3 more".
    const QStringList hosts = {QStringLiteral("zoomfiles-us-west-2-upload.cloudfront-storage.example.com"),
                               QStringLiteral("api.zoom.us"),
                               QString(),
                               QStringLiteral("telemetry.zoom.us"),
                               QStringLiteral("cdn.zoom.us"),
                               QStringLiteral("eu01web.zoom.us"),
                               QStringLiteral("log.zoom.us"),
                               QStringLiteral("ocsp.example.net")};
    // The last count halves down the list: 180 >> i gives 180, 90, 45, 22, 11, 5, 2 and 1 MB for i
    // from 0 to 7. The count before it is 1000 * i bytes, plus 4 MB at i == 1, so no two hosts
    // have the same numbers.
    for (qsizetype i = 0; i < hosts.size(); ++i)
        m_store->addNetUsage(*app, hosts[i], hour, (i == 1 ? 4 : 0) * MB + 1000 * i, (180 >> i) * MB);
    // The idle span runs from 1200 seconds before the hour to 1900 seconds after it, so it covers
    // the whole upload at hour + 840 to hour + 1500.
    const std::optional<qint64> idle = m_store->openMacState(MacState::idle, hour - 1200);
    m_store->closeMacState(*idle, hour + 1900);
    // The upload's 180 MB matches the first host's count, and that host is named as its
    // destination.
    m_store->insertUploadEvent(*app, hour + 840, hour + 1500, MacContext::idle, FlagReason::bigUpload, 180 * MB,
                               hosts.first());
    const QList<TimelineRow> rows = netRows();
    ASSERT_EQ(rows.size(), 1);

    EventPanelModel model(*m_monitor, *m_reader, m_clock, m_calendar, m_actions);
    model.setRow(rows.first());
    PanelWindow window;
    ASSERT_TRUE(showLoaded(window, model, "EventPanel", 900));
    window.picture(QStringLiteral("event_busted_upload.png"));
    EXPECT_TRUE(shown(window, "servers"));
    EXPECT_TRUE(shown(window, "moreServers"));
    EXPECT_EQ(model.moreServers(), QStringLiteral("and 3 more"));
    EXPECT_FALSE(window.item("liveTag")->isVisible());
    expectStaticTexts(window.window(),
                      {QStringLiteral("and 3 more"), QStringLiteral("Counted per hour, not per connection.")});
    expectShownTextsReachAReader(window.window());

    // Answering through the button: the window reloads its rows and hands
    // the panel the same row again.
    window.click("letItSlide");
    EXPECT_EQ(m_store->allRulings(),
              (QList<Ruling>{{zoom, QStringLiteral("zoom.us"), Sensor::network, Stance::slide}}));
    ASSERT_TRUE(loadOf(model));
    const QList<TimelineRow> reloaded = netRows();
    ASSERT_EQ(reloaded.size(), 1);
    ASSERT_EQ(reloaded.first().id(), rows.first().id());
    model.setRow(reloaded.first());
    window.picture(QStringLiteral("event_answered.png"));
    EXPECT_TRUE(shown(window, "answered"));
    expectStaticTexts(window.window(), {QStringLiteral("Answered. Your answers are in Settings.")});
    // Once an answer is given, the answer buttons are hidden and the answered note takes their
    // place.
    EXPECT_FALSE(window.item("answers")->isVisible());
}

TEST_F(PanelPictures, AProfileWithItsFlagCard)
{
    const QString zoom = QStringLiteral("us.zoom.xos");
    // Three mic uses start five hours back, an hour apart, each closed after 1200 seconds. The
    // camera use starts 9000 seconds after start, 2.5 hours in, and lasts 300 seconds.
    const Date start = m_clock.time - 5 * 3600;
    const std::optional<qint64> app = m_store->appID(zoom, QStringLiteral("zoom.us"), start);
    for (int i = 0; i < 3; ++i) {
        const std::optional<qint64> e =
            m_store->insertUseEvent(*app, Sensor::mic, start + i * 3600, MacContext::active, {});
        m_store->closeEvent(*e, start + i * 3600 + 1200);
    }
    // Only this camera use carries a flag, lockedOrIdle, so it is the event behind the flag card.
    const std::optional<qint64> cam =
        m_store->insertUseEvent(*app, Sensor::camera, start + 9000, MacContext::locked, {FlagReason::lockedOrIdle});
    m_store->closeEvent(*cam, start + 9300);
    const Date hour = local(2026, 3, 10, 11, 0);
    m_store->addNetUsage(*app, QStringLiteral("zoomfiles-us-west-2-upload.cloudfront-storage.example.com"), hour, 0,
                         42 * MB);
    m_store->addNetUsage(*app, QStringLiteral("api.zoom.us"), hour, 0, 3 * MB);
    m_store->addNetUsage(*app, QString(), hour, 0, 200'000);
    // The recording actions answer loadedRow from these rows, which lets the panel find the row
    // holding the flagged event.
    m_actions.rows = sessionRows();

    ProfilePanelModel model(*m_monitor, *m_reader, m_defaults, m_clock, m_calendar, m_actions);
    model.setBundleID(zoom);
    PanelWindow window;
    ASSERT_TRUE(showLoaded(window, model, "ProfilePanel"));
    const QImage image = window.picture(QStringLiteral("profile_flagged.png"));
    EXPECT_TRUE(shown(window, "flagCard"));
    EXPECT_TRUE(shown(window, "seeWhatHappened"));
    EXPECT_TRUE(shown(window, "talksTo"));
    EXPECT_FALSE(window.item("behaving")->isVisible());
    QQuickItem *card = window.item("flagCard");
    // The colour is read 6 pixels below the card's top at its horizontal centre: orange for a flag
    // here, lime for the behaving card in the next test.
    EXPECT_EQ(pixelAt(image, card, QPointF(card->width() / 2, 6)), Palette::orange());
    ASSERT_FALSE(model.flagSentence().isEmpty());
    expectStaticTexts(window.window(), {model.flagHeadline() + QStringLiteral(" ") + model.flagSentence()});
    expectShownTextsReachAReader(window.window());

    // The row handed to showRow must start at start + 9000, the flagged camera use, not at any of
    // the mic uses.
    window.click("seeWhatHappened");
    ASSERT_EQ(m_actions.shown.size(), 1);
    EXPECT_EQ(m_actions.shown.first().start, start + 9000);
}

TEST_F(PanelPictures, AProfileThatBehavesItself)
{
    const QString zoom = QStringLiteral("us.zoom.xos");
    // A single camera use two days back, closed after 1800 seconds, with no flag and no network
    // usage. The panel shows the behaving card and no flag card, server list or answers.
    const Date start = m_clock.time - 2 * 86400;
    const std::optional<qint64> app = m_store->appID(zoom, QStringLiteral("zoom.us"), start);
    const std::optional<qint64> e = m_store->insertUseEvent(*app, Sensor::camera, start, MacContext::active, {});
    m_store->closeEvent(*e, start + 1800);

    ProfilePanelModel model(*m_monitor, *m_reader, m_defaults, m_clock, m_calendar, m_actions);
    model.setBundleID(zoom);
    PanelWindow window;
    ASSERT_TRUE(showLoaded(window, model, "ProfilePanel"));
    const QImage image = window.picture(QStringLiteral("profile_behaving.png"));
    EXPECT_TRUE(shown(window, "behaving"));
    EXPECT_FALSE(window.item("flagCard")->isVisible());
    EXPECT_FALSE(window.item("talksTo")->isVisible());
    EXPECT_FALSE(window.item("answers")->isVisible());
    QQuickItem *card = window.item("behaving");
    EXPECT_EQ(pixelAt(image, card, QPointF(card->width() / 2, 6)), Palette::lime());
    expectStaticTexts(window.window(), {QStringLiteral("Behaving itself. No Busted events waiting for an answer.")});
    expectShownTextsReachAReader(window.window());
}

} // namespace

TEST_F(PanelPictures, UnderArabicTimesSitBesideTheirMarkersAndHourLabelsUnderTheirTicks)
{
    const QString zoom = QStringLiteral("us.zoom.xos");
    const std::optional<qint64> app = m_store->appID(zoom, QStringLiteral("zoom.us"), m_clock.time - 86400 * 3);
    // Yesterday evening a use on and off and an hour on the network; today
    // uses in every quarter of the day.
    const Date evening = local(2026, 3, 9, 21, 5);
    // Yesterday's mic use at 21:05 is closed 1234 seconds later, and a network hour at 22:00
    // follows it. These give the two yesterday rows whose stamps are measured.
    const std::optional<qint64> use = m_store->insertUseEvent(*app, Sensor::mic, evening, MacContext::active, {});
    m_store->closeEvent(*use, evening + 1234);
    const Date hour = local(2026, 3, 9, 22, 0);
    m_store->addNetUsage(*app, QStringLiteral("api.zoom.us"), hour, 2 * MB, 3 * MB);
    // Today's uses start at ten past 0, 3, 6, 7, 12 and 13 o'clock, each closed after 600 seconds,
    // to give the summary chart bars in several hours.
    for (const int at : {0, 3, 6, 7, 12, 13}) {
        const Date start = local(2026, 3, 10, at, 10);
        m_store->closeEvent(*m_store->insertUseEvent(*app, Sensor::mic, start, MacContext::active, {}), start + 600);
    }
    const QList<TimelineRow> sessions = sessionRows();
    const QList<TimelineRow> hours = netRows();
    // Yesterday's session is found by its start time, because today's uses add more session rows
    // to the list.
    const auto yesterdays =
        std::find_if(sessions.begin(), sessions.end(), [&](const TimelineRow &row) { return row.start == evening; });
    ASSERT_NE(yesterdays, sessions.end());
    ASSERT_EQ(hours.size(), 1);

    // Each text begins at its left edge: beside its marker, under its tick.
    const auto beginsAtItsLeft = [](const QImage &image, QQuickItem *text) {
        const std::optional<InkColumns> ink = inkColumns(image, *text);
        // ASSERT inside the lambda returns only from the lambda, so a text with no ink is reported
        // and the loop goes on to the next item.
        ASSERT_TRUE(ink) << text->property("text").toString().toStdString();
        EXPECT_LT(ink->left - text->mapToScene({0, 0}).x(), 4) << text->property("text").toString().toStdString();
    };
    // Every check runs once under en_US and once under ar_EG. The locale goes into the picture
    // names, for example "summary_ar_EG.png".
    for (const char *locale : {"en_US", "ar_EG"}) {
        SCOPED_TRACE(locale);
        m_calendar.locale = QString::fromLatin1(locale);
        const QString suffix = QStringLiteral("_%1.png").arg(QLatin1String(locale));

        for (const auto &[row, name] :
             {std::pair{*yesterdays, "event_mic_yesterday"}, std::pair{hours.first(), "event_hour_yesterday"}}) {
            SCOPED_TRACE(name);
            // Each row gets a fresh model and window, so nothing from the previous panel carries
            // over into the next picture.
            EventPanelModel model(*m_monitor, *m_reader, m_clock, m_calendar, m_actions);
            model.setRow(row);
            PanelWindow window;
            ASSERT_TRUE(showLoaded(window, model, "EventPanel"));
            const QImage image = window.picture(QString::fromLatin1(name) + suffix);
            const QList<QQuickItem *> times = namedItems(window.panel(), QStringLiteral("stampTime"));
            ASSERT_FALSE(times.isEmpty());
            // The notes beside the stamps are checked along with the times. Hidden items are
            // skipped, since they draw no ink to measure.
            for (QQuickItem *text : times + namedItems(window.panel(), QStringLiteral("stampNote"))) {
                if (text->isVisible())
                    beginsAtItsLeft(image, text);
            }
        }

        SummaryPanelModel summary;
        // The summary is built from every session and network row, under the "Today" titles, at
        // the clock's time.
        summary.show(SummaryPanelModel::build({sessions + hours, QStringLiteral("Today"), QStringLiteral("today")},
                                              m_clock.time, m_calendar));
        PanelWindow window;
        QString errors;
        ASSERT_TRUE(window.show(&summary, "SummaryPanel", errors, 760, "summary")) << errors.toStdString();
        // The panel at its own height, as in the window's column.
        const int height = int(std::ceil(window.panel()->implicitHeight()));
        window.window()->resize(337, height);
        window.panel()->setHeight(height);
        const QImage image = window.picture(QStringLiteral("summary") + suffix);
        QList<QQuickItem *> bars = namedItems(window.panel(), QStringLiteral("hourBar"));
        const QList<QQuickItem *> labels = namedItems(window.panel(), QStringLiteral("hourLabel"));
        // The chart has one bar per hour and one label per quarter of the day.
        ASSERT_EQ(bars.size(), 24);
        ASSERT_EQ(labels.size(), 4);
        // Bars are sorted by x so that bar 6 * quarter is the first hour of each quarter: bars 0,
        // 6, 12 and 18. Labels are used in the order namedItems returns them.
        std::sort(bars.begin(), bars.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
        for (int quarter = 0; quarter < 4; ++quarter) {
            QQuickItem *label = labels[quarter];
            // The tick is the left edge of the quarter's first bar, in scene coordinates.
            const double tick = bars[6 * quarter]->mapToScene({0, 0}).x();
            // Quarters of the width, bars with gaps between: within 2.
            EXPECT_NEAR(label->mapToScene({0, 0}).x(), tick, 2) << quarter;
            beginsAtItsLeft(image, label);
        }
    }
}
