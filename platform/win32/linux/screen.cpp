/*
 * Describes the reference screen in pixels, millimetres and dpi: a test's override first, else
 * Qt's primary screen, else fixed defaults.
 */
#include "win32/screen.h"

#include "win32/testing.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <optional>

namespace {

std::optional<win32::ScreenMetrics> screenOverride;

}

namespace win32 {

ScreenMetrics ReferenceScreen()
{
    if (screenOverride)
        return *screenOverride;
    // The defaults agree with each other at 96 dpi: 1024 * 25.4 / 96 rounds to 271, and 768 * 25.4
    // / 96 to 203.
    ScreenMetrics metrics { { 1024, 768 }, { 271, 203 }, 96 };
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return metrics;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return metrics;
    metrics.pixels = { LONG(screen->size().width()), LONG(screen->size().height()) };
    metrics.logicalDpi = int(std::lround(screen->logicalDotsPerInch()));
    const QSizeF physical = screen->physicalSize();
    // A physical size under 1 mm either way counts as unknown; it is then derived at 96 dpi,
    // whatever logicalDpi says, so 1920 pixels give 508 mm.
    if (physical.width() >= 1 && physical.height() >= 1) {
        metrics.millimetres = { LONG(std::lround(physical.width())), LONG(std::lround(physical.height())) };
    } else {
        metrics.millimetres = { LONG(std::lround(metrics.pixels.cx * 25.4 / 96)),
            LONG(std::lround(metrics.pixels.cy * 25.4 / 96)) };
    }
    return metrics;
}

namespace testing {

void SetReferenceScreen(std::optional<ScreenMetrics> screen) { screenOverride = screen; }

}

}
